#pragma once
// Watches one heap block: tells whether the program's operator delete has freed it.
namespace games_test {

void WatchDelete(const void *block);
bool WatchedBlockDeleted();

} // namespace games_test
