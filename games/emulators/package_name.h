#pragma once
// Android package names as the game centre accepts them from catalogues, sites and APKs.
#include <string>

// Letters, digits, ".", "_" and "-" only, 1 to 255 characters, beginning with a letter or a
// digit. Such a name stands as one command-line argument (never an option) and one file-name
// stem unchanged; anything else is refused.
bool IsValidPackageName(const std::wstring &package);
