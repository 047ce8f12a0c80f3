/*
 * Helpers for tests that run whole programs. They read a file whole, poll a condition every 20 ms,
 * and wait for a child with a deadline after which it is killed. usePrivateUserFolders points
 * HOME, the XDG folders and VELORCN_RUNTIME_DIR at folders under a root.
 */
#include "ProgramWait.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace headset::testsupport {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // Gives up at the deadline without a final check of the condition.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int waitForExit(pid_t& pid, std::chrono::milliseconds timeout) {
    int status = 0;
    const bool ended = pollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
    // Only a child that ended on its own with a normal exit gives its code; a signal-terminated or
    // killed child gives -1.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void usePrivateUserFolders(const std::string& root, const std::string& hostRuntimeFolder) {
    namespace fs = std::filesystem;
    for (const char* sub : {"home", "xdg", "data"}) fs::create_directories(root + "/" + sub);
    // owner_all is mode 0700, the mode the XDG base directory rules require of a runtime
    // directory.
    fs::permissions(root + "/xdg", fs::perms::owner_all);
    // setenv with overwrite changes this process's environment, so programs it spawns later
    // inherit these folders.
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/xdg").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("VELORCN_RUNTIME_DIR", hostRuntimeFolder.c_str(), 1);
}

} // namespace headset::testsupport
