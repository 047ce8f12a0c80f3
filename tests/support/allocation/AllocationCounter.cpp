#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

using namespace headset;

namespace headset::testsupport {
namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};

void countFree(void* p) {
    if (p && counting) frees.fetch_add(1);
}
} // namespace

void AllocationCounter::countThisThread(bool on) { counting = on; }
long AllocationCounter::counted() { return allocations.load(); }
long AllocationCounter::freed() { return frees.load(); }
void AllocationCounter::reset() {
    allocations = 0;
    frees = 0;
}

} // namespace headset::testsupport

// Replaces the program's allocation functions, every plain form: the library
// forwards the array and no-throw forms to these, but a sanitizer runtime
// brings its own of each, so all are replaced here to stay one family
// (new and delete must match under the address sanitizer).
void* operator new(std::size_t size) {
    if (testsupport::counting) testsupport::allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }

void operator delete(void* p) noexcept {
    testsupport::countFree(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
