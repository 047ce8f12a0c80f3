/*
 * Runs a program with its standard output on a pipe and collects up to kMaxOutputBytes of it. It
 * waits until the program exits, shouldStop returns true, or the timeout passes, and kills it with
 * SIGKILL in the last two cases. The nonblocking read end is polled for 10 ms per turn; once it
 * reaches end of file, the loop sleeps 10 ms between waitpid checks instead. result.end says which
 * case ended the run. An untouched result comes back when the program is not executable or the
 * pipe or spawn fails.
 */
#include "platform/ChildProgram.h"

#include "posix/UniqueFd.h"
#include "process/ProgramSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace headset::platform {
namespace {

constexpr int kPollIntervalMs = 10;

// Both ends closed on exec; the child gets the write end as its stdout.
bool makePipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

// Appends what the pipe holds now; false at end of file or on an error.
bool drain(int fd, std::string& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const auto room = ChildProgram::kMaxOutputBytes - output.size();
            // Past the cap, bytes are still read so the child does not block on a full pipe, but
            // they are dropped because room is then 0.
            output.append(buffer, std::size_t(n) < room ? std::size_t(n) : room);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // True only when the pipe is merely empty for now; end of file (n == 0) and other errors
        // end reading.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

bool ChildProgramRun::exitedCleanly() const {
    return end == End::exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildProgramRun ChildProgram::run(const std::string& program, const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout, const std::function<bool()>& shouldStop) {
    ChildProgramRun result;
    if (::access(program.c_str(), X_OK) != 0) return result;
    int ends[2];
    if (!makePipe(ends)) return result;
    const posix::UniqueFd readEnd(ends[0]);
    posix::UniqueFd writeEnd(ends[1]);
    const pid_t pid = processspawn::spawnProgram(program, arguments, writeEnd.get(), -1);
    writeEnd.reset(); // the child has its own copy: the pipe ends when the child does
    if (pid < 0) return result;
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool outputOpen = true;
    for (;;) {
        if (outputOpen) {
            pollfd readable{readEnd.get(), POLLIN, 0};
            ::poll(&readable, 1, kPollIntervalMs);
            outputOpen = drain(readEnd.get(), result.output);
        }
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (outputOpen) drain(readEnd.get(), result.output); // what it wrote last
            result.end = ChildProgramRun::End::exited;
            result.status = status;
            break;
        }
        const bool stop = shouldStop && shouldStop();
        if (stop || std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // Reaps the killed child, retrying when a signal interrupts the wait.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.end = stop ? ChildProgramRun::End::stopped : ChildProgramRun::End::timedOut;
            result.status = status;
            break;
        }
        // Only when the pipe is closed; otherwise poll has already waited.
        if (!outputOpen) ::usleep(kPollIntervalMs * 1000);
    }
    return result;
}

} // namespace headset::platform
