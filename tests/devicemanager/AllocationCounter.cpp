/*
 * Replaces the program-wide operator new and delete so that allocations made on threads that opted
 * in are counted, while every allocation still goes to malloc and free.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace devicemanager_test {
namespace {
// Thread-local, so only the thread that switched counting on is counted, and allocations on other
// threads such as JUCE's never add to the total.
thread_local bool counting = false;
// Atomic, because several threads may switch counting on and add at the same time.
std::atomic<long> allocations{0};
} // namespace

void AllocationCounter::countThisThread(bool on) { counting = on; }
long AllocationCounter::counted() { return allocations.load(); }

} // namespace devicemanager_test

// The program's allocation functions; the array and no-throw forms forward here.
void* operator new(std::size_t size) {
    if (devicemanager_test::counting) devicemanager_test::allocations.fetch_add(1);
    // A zero-size request asks malloc for one byte, so new(0) still returns a usable pointer
    // instead of throwing when malloc(0) returns null.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
