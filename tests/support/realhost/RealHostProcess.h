#pragma once
// The driver host `brimvolta-velorcn` as a child process of a test: its own
// temporary folder with runtime/ (where devices are published) and state/
// (the settings file), output captured in host.log. Starting it points the
// application's platform layer at its runtime folder; the destructor sends
// SIGTERM (system shutdown), waits, and removes the folder.
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace realhost {

// Polls the condition every millisecond until it holds or the time is up.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

class RealHostProcess {
public:
    RealHostProcess();
    ~RealHostProcess();
    RealHostProcess(const RealHostProcess&) = delete;
    RealHostProcess& operator=(const RealHostProcess&) = delete;

    // Starts the host with the given extra options and waits for its ready line.
    bool start(const std::vector<std::string>& extraOptions = {});
    // System shutdown: true when the host ended by itself with exit code 0.
    bool stop();
    bool running() const { return pid_ > 0; }

    const std::string& folder() const { return folder_; }
    std::string runtimeFolder() const { return folder_ + "/run"; }
    std::string stateFolder() const { return folder_ + "/state"; }
    std::string log() const;
    static std::string executable();

private:
    std::string logPath() const { return folder_ + "/host.log"; }
    std::string folder_;
    pid_t pid_ = -1;
};

} // namespace realhost
