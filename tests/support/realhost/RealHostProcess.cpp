#include "RealHostProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/RuntimeDirectory.h"

namespace realhost {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

RealHostProcess::RealHostProcess()
{
    char pattern[] = "/tmp/realhost-XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "";
}

RealHostProcess::~RealHostProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    platform::RuntimeDirectory::setOverride("");
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

std::string RealHostProcess::executable()
{
    return VELORCN_HOST_PATH;
}

bool RealHostProcess::start(const std::vector<std::string>& extraOptions)
{
    if (folder_.empty() || pid_ > 0)
        return false;
    const std::string runtime = runtimeFolder(), state = stateFolder(), logFile = logPath();
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(state);
    std::vector<const char*> args = {VELORCN_HOST_PATH, "--runtime-dir", runtime.c_str(), "--state-dir", state.c_str()};
    for (const auto& option : extraOptions)
        args.push_back(option.c_str());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        if (FILE* out = std::fopen(logFile.c_str(), "w")) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(VELORCN_HOST_PATH, const_cast<char* const*>(args.data()));
        _exit(127);
    }
    if (pid_ < 0)
        return false;
    platform::RuntimeDirectory::setOverride(runtime);
    return waitFor([&] { return log().find("ready:") != std::string::npos; }, std::chrono::seconds(15));
}

bool RealHostProcess::stop()
{
    if (pid_ <= 0)
        return false;
    kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5));
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string RealHostProcess::log() const
{
    std::ifstream in(logPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace realhost
