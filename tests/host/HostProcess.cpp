/*
 * Starts the host binary as a child process, sends its stdout and stderr to a log file beside the
 * state folder, then polls that log until a "ready: " line appears, the child exits, or ten
 * seconds pass. The child's pid stays in the object: stop() signals and reaps it, and the
 * destructor kills and reaps it if it is still running. log() rereads the same file. TempFolder
 * makes a unique directory under /tmp and removes it recursively when destroyed.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hosttest {

TempFolder::TempFolder() {
    // Short paths: a socket path must fit in 108 bytes.
    char pattern[] = "/tmp/hostt-XXXXXX";
    // mkdtemp fills in the X's of the pattern in place, so on success the pattern holds the
    // created name. On failure path_ stays empty; the fixtures assert it is non-empty, and the
    // destructor skips removal.
    path_ = ::mkdtemp(pattern) ? pattern : "";
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

namespace {

// argv points into the caller's strings and ends with the null pointer that execv requires; the
// child keeps these pointers until exec.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int outFd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child, both output streams go to the log. If execv fails, _exit(127) leaves without
    // running the parent's atexit handlers or flushing its stdio buffers a second time.
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(outFd, 2);
        // The test runner may block signals; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace

HostProcess::~HostProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool HostProcess::start(const std::vector<std::string>& extra) {
    // Output goes to a file, never to a pipe nobody drains.
    const std::string log = stateDir_ + ".log";
    // O_TRUNC empties the log, so a restart cannot match the previous run's ready line. O_CLOEXEC
    // keeps the original descriptor out of the host, while the dup2'd copies on 1 and 2 stay open
    // across exec.
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (logFd < 0) return false;
    std::vector<std::string> args = {"--state-dir", stateDir_, "--runtime-dir", runtimeDir_};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = spawn(HOST_PATH, args, logFd);
    ::close(logFd);
    // Wait for "ready: <folder>\n".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(log);
        // The whole log is reread on every poll, at 5 ms intervals.
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t at = text.find("ready: ");
        // A ready line counts only once its newline is written, so a half-written line is never
        // taken. Example: text "x\nready: /run/d\n" gives at 2 and end 15, so substr(9, 6) is
        // "/run/d".
        const size_t end = at == std::string::npos ? std::string::npos : text.find('\n', at);
        if (end != std::string::npos) {
            ready_ = text.substr(at + 7, end - at - 7);
            return true;
        }
        // WNOHANG reaps a child that exited before becoming ready. pid_ is cleared so the
        // destructor does not kill a pid that was already reaped.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        ::usleep(5000);
    }
    return false;
}

std::string HostProcess::log() const {
    std::ifstream file(stateDir_ + ".log");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Returns the raw wait status for WIFEXITED/WEXITSTATUS. pid_ is cleared even if waitpid fails.
int HostProcess::stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return done > 0 ? status : -1;
}


} // namespace hosttest
