#pragma once
// Counts the allocations (operator new) made by threads that asked to be
// counted: a real-time thread marks itself from inside a callback, and the
// test reads how often it allocated afterwards.
namespace driverlink_test {

struct AllocationCounter {
    static void countThisThread();
    static long counted();
    static void reset();
};

} // namespace driverlink_test
