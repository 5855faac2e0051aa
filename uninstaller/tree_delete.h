#pragma once
// Deleting a file or a folder tree without ever following a link. Each folder is opened where it
// lies and held without delete sharing while its contents go, so nobody can rename or replace
// it meanwhile; each item is opened by name inside it, and what the item is comes from that
// handle. A junction or symbolic link, at any depth, is removed as a link and never entered.
// The hold asks for no delete access, so a folder that another program uses as its current
// folder is emptied too; each emptied folder is then removed through an open for deletion of
// its own, which fails quietly for such a folder.
#include <functional>
#include <string>

struct HeldEntry;

// Whether the tree may be deleted, given its top as opened where it lies and that top's real
// path.
using LocationCheck = std::function<bool(const HeldEntry &top, const std::wstring &real_path)>;

// Deletes a file, or a folder with everything in it. Read-only files stay, and so do the
// folders that hold them. Errors are swallowed: what cannot be deleted stays.
void DeleteDirectoryTree(const std::wstring &path);
// The same once the real location of what `path` names has passed `may_delete`.
void DeleteDirectoryTree(const std::wstring &path, const LocationCheck &may_delete);

// For tests: called after a folder was listed and before each of its items is opened, with the
// item's path, and once more with a folder's path between the end of its hold and its removal,
// so that a test can change the tree at those moments. Null: nothing is called.
using TreeWalkSeam = void (*)(const std::wstring &item_path);
void SetTreeWalkSeam(TreeWalkSeam seam);
