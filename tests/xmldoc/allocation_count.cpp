/*
 * Replaces the global operator new and delete forms with malloc and free wrappers that count each
 * new call in one process-wide counter, which AllocationCount reads. A test takes the count before
 * and after some work and compares the two. Deletes are not counted, so the number only grows.
 */
#include "tests/xmldoc/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

long long g_allocations = 0;    // the tests run on one thread

void *Allocate(std::size_t size)
{
    ++g_allocations;
    // A zero-byte request asks malloc for one byte, because operator new must return a distinct
    // non-null pointer even for size zero.
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

long long AllocationCount()
{
    return g_allocations;
}

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }
