#pragma once
// The browser's command-line switches meant for the game centre: "--tallop=" and "--param=".
#include <string>

// When an argument of the command line begins with "--tallop=", starts Tallop elevated with
// "/param=" and the rest of the line, and returns true (whether or not it started).
bool RunTallopFromCommandLine();
// Finds the first argument of `command_line` after the program's name that begins with
// "--tallop=" and sets `rest` to everything after the switch, unchanged; false when there is
// none. Text inside another argument (a web address, a quoted string) is no switch.
bool FindTallopText(const wchar_t *command_line, std::wstring &rest);
// Reads a "--param=" game reference and looks the game up on a worker thread.
void ParseCommandParam();
