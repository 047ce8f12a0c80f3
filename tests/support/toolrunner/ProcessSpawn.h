#pragma once
// Starting a program from a test process, which has threads (GoogleTest's,
// the host's clients, the application's): posix_spawn, so nothing runs in
// the child between fork and exec that a thread of the parent could have
// left locked. The child starts with no signal blocked and every signal at
// its default, whatever the test runner set.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// Standard output and error go to `outFd` (-1: inherited). -1 on failure.
pid_t spawnProcess(const std::string& program, const std::vector<std::string>& args, int outFd);
// The same with output into a file, created or truncated (0600).
pid_t spawnProcessLogged(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath);

} // namespace testsupport
