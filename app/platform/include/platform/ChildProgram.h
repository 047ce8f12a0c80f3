#pragma once
// Runs a helper program and collects what it writes to its standard output,
// without ever blocking on it: a child that hangs with its output open is
// killed when the time is up or when the caller asks to stop. Started with
// the shared posix_spawn helper (protocol/process).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace headset::platform {

struct ChildProgramRun {
    enum class End {
        exited,        // the program ended by itself (status below)
        couldNotStart, // no such program, or no process could be made
        timedOut,      // killed: it ran past the time allowed
        stopped,       // killed: the caller asked to stop
    };
    End end = End::couldNotStart;
    // The wait status of an exited program (WIFEXITED, WIFSIGNALED, ...).
    int status = 0;
    // Standard output, at most kMaxOutputBytes (the rest is read and dropped).
    std::string output;

    bool exitedCleanly() const;
};

class ChildProgram {
public:
    static constexpr std::size_t kMaxOutputBytes = 16 * 1024 * 1024;

    // Runs `program` with `arguments`; its standard error is inherited.
    // `shouldStop` is asked every few milliseconds while the child runs.
    static ChildProgramRun run(const std::string& program, const std::vector<std::string>& arguments,
                               std::chrono::milliseconds timeout, const std::function<bool()>& shouldStop);
};

} // namespace headset::platform
