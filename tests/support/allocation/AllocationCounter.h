#pragma once
// Counts the allocations (operator new) and frees (operator delete) made by
// threads that asked to be counted: a real-time thread marks itself, for
// example from inside a callback, and the test reads how often it allocated
// or freed afterwards. Linking this replaces the program's allocation
// functions.
namespace headset::testsupport {

class AllocationCounter {
public:
    static void countThisThread(bool on = true);
    static long counted(); // allocations
    static long freed();   // frees of a non-null pointer
    static void reset();
};

} // namespace headset::testsupport
