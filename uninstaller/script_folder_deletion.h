#pragma once
// The script's folder deletions. Each goes through the folder guard (delete_guard.h), and a
// folder that one left behind is tried once more when the uninstall worker has let go.
//
// The worker keeps open the folder it works in, with every sharing and no delete access. A
// folder the script removes meanwhile is only marked for deletion: it stays in its parent until
// the worker lets go, so the removal of every folder above it fails as not empty, and the
// emptied install folder would stay.
#include <string>

// Deletes the folder tree at `path` when the guard allows it, and says why on the debugger
// output when it does not. A tree that is still there afterwards is kept for one more try.
void DeleteTreeIfAllowed(const std::wstring &path);

// On the user-interface thread, once the worker holds no folder: each tree kept for another try
// is deleted once more, as the script asked, and forgotten.
void RetryFoldersLeftBehind();
