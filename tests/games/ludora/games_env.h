#pragma once
// Shared ground of the game-centre tests: the data folder is <temp>\Velmora\ (a temporary local
// application-data folder), the catalogue and the game-info list are loaded from files written
// here, the task window belongs to the test thread, and the game-centre object has a recording
// host and listener (Init without the single-instance mutex records the host only).
#include <string>
#include <vector>

namespace games_test {

std::wstring DataDir();   // with a trailing backslash
std::wstring TempRoot();  // a scratch folder of the run, with a trailing backslash

// Call-backs heard by the host and the listener, in order: "OnOpenGame", "OpenUrl <url>",
// "Added <id>", "Removed <id>", "Icon <id>", "State <id> <state> <progress>", "Text <utf-8>".
// Each is prefixed with "!" when it arrived on another thread than the test's.
std::vector<std::string> TakeEvents();
// Dispatches the test thread's messages for `ms` milliseconds.
void Pump(unsigned ms);

// Catalogue games written before the catalogue was loaded.
const int kCatalogueGame = 100;      // name "Alpha", image http://127.0.0.1:9/alpha.png
const int kCatalogueNoImage = 101;   // name "Beta", empty image
// Game-info records: type 6, type 2, type 1, type 6.
const int kLocalType6Kept = 61;
const int kLocalType2Gone = 62;
const int kLocalType1 = 63;
const int kLocalType6Unlisted = 64;

} // namespace games_test
