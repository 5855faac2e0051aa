/*
 * Replaces the global operator new and delete with malloc and free so every delete passes through
 * Release. Release raises a flag when the one watched address is freed. WatchDelete sets the
 * address and clears the flag, and WatchedBlockDeleted reads the flag.
 */
#include "tests/games/ludora/delete_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<const void *> g_watched{nullptr};
std::atomic<bool> g_deleted{false};

void Release(void *block) noexcept
{
    if (block && block == g_watched.load())
        g_deleted = true;
    std::free(block);
}

} // namespace

namespace games_test {

void WatchDelete(const void *block)
{
    g_deleted = false;
    g_watched = block;
}

bool WatchedBlockDeleted()
{
    return g_deleted;
}

} // namespace games_test

void *operator new(std::size_t size)
{
    // A zero-size request gets 1 byte so each new returns a usable, distinct block.
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void *block) noexcept
{
    Release(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    Release(block);
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    Release(block);
}
