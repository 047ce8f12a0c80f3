#pragma once
// Starting a program from a test process, which has threads (GoogleTest's,
// the host's clients, the application's): the shared posix_spawn helper.
#include "process/ProgramSpawn.h"

namespace headset::testsupport {

// Standard output and error go to `outFd` (-1: inherited). -1 on failure.
inline pid_t spawnProcess(const std::string& program, const std::vector<std::string>& args, int outFd) {
    return processspawn::spawnProgram(program, args, outFd, outFd);
}
// The same with output into a file, created or truncated (0600).
inline pid_t spawnProcessLogged(const std::string& program, const std::vector<std::string>& args,
                                const std::string& logPath) {
    return processspawn::spawnProgramLogged(program, args, logPath);
}

} // namespace headset::testsupport
