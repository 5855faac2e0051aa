#pragma once
// Start-up of the uninstaller. Started from the install folder, whose files it deletes, it
// first copies itself into a fresh folder under the temporary folder that only administrators
// can write, starts the copy with --path="<install folder>" and ends. The folder is held open
// from its creation until the copy has started, so nobody can rename or replace it; the copy
// is started from the path the system finds through that handle. The copy limits where it
// loads libraries from, sets up the process-wide services and runs the script.
#include <string>

#include "uninstaller/no_follow.h"

// The copy's name in `folder`: 10 characters of "qwertyuiopasdfghjklzxcvbnm123456789" and
// ".tmp"; a name not in use, or the fifth one tried.
std::wstring MakeTempExeName(const std::wstring &folder);
// A new folder "vu<GUID>" under the temporary folder that only administrators and the system
// can change, made and held open in one step without delete sharing; `path` is where the system
// finds it through the handle. No handle when none could be made.
struct HeldTempFolder {
    OwnedHandle handle;
    std::wstring path;
};
HeldTempFolder MakeProtectedTempFolder();
// True when a copy was started and this process is to end; false when it is to go on (the
// command line has --path=", or no copy could be made or started).
bool RelaunchFromTemp();

// Limits where this process loads libraries from to the system folder, before it loads any
// that is not loaded yet.
void LimitDllSearchToSystemFolder();

// The install folder of a --path="<folder>" switch (the first one): the text from the value's
// start to the first double quote at or after its third character, so a value always has two
// characters or more ("ab" and "C:\" are taken whole). False when there is no switch, when the
// text ends within the value's first two characters, or when no quote follows; nothing is
// read past the end of the text.
bool ParseInstallDirSwitch(const wchar_t *command_line, std::wstring *folder);

// Settings of the installation ("Ludora.ini" in the install folder, section "settings"):
// operations_service, the address of the operations service.
void ApplyInstallSettings(const std::wstring &install_folder);

// Error mode, common controls, COM and OLE, GDI+, the task window ("ThreadSyn#Wnd"),
// Winsock, the resource pack (resource PAK 129) and the control classes; kept until the
// process ends.
void InitUninstallerProcess();
