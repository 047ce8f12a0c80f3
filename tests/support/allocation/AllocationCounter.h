#pragma once
// Counts the allocations (operator new) made by threads that asked to be
// counted: a real-time thread marks itself, for example from inside a
// callback, and the test reads how often it allocated afterwards. Linking
// this replaces the program's allocation functions.
namespace testsupport {

class AllocationCounter {
public:
    static void countThisThread(bool on = true);
    static long counted();
    static void reset();
};

} // namespace testsupport
