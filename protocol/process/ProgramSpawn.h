#pragma once
// Starting a helper program from a process that has threads (the
// application, the tests): posix_spawn, so nothing runs in the child between
// fork and exec that another thread could have left locked. The child starts
// with no signal blocked and every signal at its default, whatever the
// parent set. No JUCE, nothing of the driver.
#include <sys/types.h>

#include <string>
#include <vector>

namespace headset::processspawn {

// The child's standard output and error go to `outFd` and `errFd` (-1:
// inherited). The child's pid, or -1 when it could not be started.
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args, int outFd, int errFd);

// Both into a file, created or truncated (0600).
pid_t spawnProgramLogged(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath);

} // namespace headset::processspawn
