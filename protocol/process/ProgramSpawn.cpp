/*
 * Starts a child with posix_spawn from an argv built out of the program path and its arguments,
 * passing the parent's environment unchanged. The two public entry points differ only in the file
 * actions they build to redirect the child's output. spawnWith owns the attribute object for a
 * single call, and each caller owns its file-action list, initialising it before the spawn and
 * destroying it afterwards.
 */
#include "process/ProgramSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace headset::processspawn {
namespace {

pid_t spawnWith(const std::string& program, const std::vector<std::string>& args,
                posix_spawn_file_actions_t* actions) {
    // argv points into the strings' own buffers, so program and args must stay unchanged until
    // posix_spawn returns; argv[0] is the path itself, and the trailing null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // posix_spawn applies the mask and the default set only when these flags are set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting errno; any nonzero result becomes
    // -1. The path is not searched in PATH.
    const int error = ::posix_spawn(&pid, program.c_str(), actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

} // namespace

pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args, int outFd, int errFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor adds no action, so the child keeps the parent's stream.
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    const pid_t pid = spawnWith(program, args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

pid_t spawnProgramLogged(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Actions run in order, so this dup2 must follow the open; standard error then shares the log
    // file's open description and offset.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const pid_t pid = spawnWith(program, args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace headset::processspawn
