#pragma once
// Counts operator new calls made on threads that asked to be counted.
namespace devicemanager_test {

struct AllocationCounter {
    static void countThisThread(bool on);
    static long counted();
};

} // namespace devicemanager_test
