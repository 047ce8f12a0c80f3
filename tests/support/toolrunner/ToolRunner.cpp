/*
 * Runs a program with standard output and error on a pipe, reads until end of file, then reaps the
 * program for its exit code. exitCode stays -1 when the pipe or spawn fails or the tool does not
 * exit normally.
 */
#include "ToolRunner.h"

#include "ProcessSpawn.h"
#include "posix/UniqueFd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace headset::testsupport {

ToolResult runTool(const std::string& program, const std::vector<std::string>& args) {
    ToolResult result;
    int pipeFds[2];
    // O_CLOEXEC keeps these descriptors out of programs that other threads spawn meanwhile, which
    // could hold the write end open and stall the read loop.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const posix::UniqueFd readEnd(pipeFds[0]);
    posix::UniqueFd writeEnd(pipeFds[1]);
    const pid_t pid = spawnProcess(program, args, writeEnd.get());
    writeEnd.reset(); // the child has its own copy: the output ends when the child does
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(readEnd.get(), buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    int status = 0;
    // When spawn failed, pid is -1 and the read above ended at once because the write end was
    // already closed.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace headset::testsupport
