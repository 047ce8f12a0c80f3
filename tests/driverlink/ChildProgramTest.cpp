// Helper programs run without blocking on them: the output of one that ends
// is collected, one that hangs (with its output open, or after closing it)
// is killed at the deadline or as soon as the caller asks to stop.
#include "platform/ChildProgram.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

using namespace headset;

namespace {

using platform::ChildProgram;
using End = platform::ChildProgramRun::End;
using namespace std::chrono_literals;

TEST(ChildProgram, EndsAsTheProgramDoesOrAsTheCallerSays) {
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> arguments;
        std::chrono::milliseconds timeout;
        int stopAfterAsks; // < 0: never asks to stop
        End end;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"prints and ends", "/bin/sh", {"-c", "printf 'one\\ntwo'"}, 60s, -1, End::exited, "one\ntwo"},
        {"no such program", "/nonexistent/scanner", {}, 60s, -1, End::couldNotStart, ""},
        {"not executable", "/etc/hostname", {}, 60s, -1, End::couldNotStart, ""},
        {"hangs with its output open", "/bin/sh", {"-c", "echo started; exec sleep 600"}, 200ms, -1, End::timedOut, "started\n"},
        {"hangs after closing its output", "/bin/sh", {"-c", "exec >&-; exec sleep 600"}, 200ms, -1, End::timedOut, ""},
        {"asked to stop", "/bin/sh", {"-c", "exec sleep 600"}, 60s, 3, End::stopped, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asks = 0;
        const auto run = ChildProgram::run(c.program, c.arguments, c.timeout,
                                           [&] { return c.stopAfterAsks >= 0 && ++asks > c.stopAfterAsks; });
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.output, c.output);
        if (c.end == End::timedOut || c.end == End::stopped) {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << "killed and reaped";
        }
    }
}

TEST(ChildProgram, TellsACleanExitFromAFailureOrACrash) {
    const auto exitStatus = [](const char* script) {
        return ChildProgram::run("/bin/sh", {"-c", script}, 60s, {});
    };
    EXPECT_TRUE(exitStatus("exit 0").exitedCleanly());
    EXPECT_FALSE(exitStatus("exit 3").exitedCleanly());
    const auto crashed = exitStatus("kill -SEGV $$");
    EXPECT_EQ(crashed.end, End::exited);
    EXPECT_FALSE(crashed.exitedCleanly());
    EXPECT_TRUE(WIFSIGNALED(crashed.status));
}

TEST(ChildProgram, KeepsAtMostTheOutputLimit) {
    // 20 MiB of zeros; the rest is read and dropped, so the child is not
    // blocked on a full pipe and ends by itself.
    const auto run = ChildProgram::run("/bin/sh", {"-c", "head -c 20971520 /dev/zero"}, 60s, {});
    EXPECT_EQ(run.end, End::exited);
    EXPECT_TRUE(run.exitedCleanly());
    EXPECT_EQ(run.output.size(), ChildProgram::kMaxOutputBytes);
}

} // namespace
