#pragma once
// The browser's command-line switches meant for the game centre: "--tallop=" and "--param=".

// When the command line holds "--tallop=", starts Tallop elevated with "/param=" and the rest
// of the line, and returns true (whether or not it started).
bool RunTallopFromCommandLine();
// Reads a "--param=" game reference and looks the game up on a worker thread.
void ParseCommandParam();
