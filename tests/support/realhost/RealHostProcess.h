#pragma once
// The driver host `brimvolta-velorcn` as a child process of a test, on a
// state folder (its settings) and a runtime folder (where it publishes the
// device), its output in a log file beside the state folder. By default the
// folders lie in a temporary folder of its own, removed at the end. Where
// the application's platform layer is linked, starting points it at the
// host's runtime folder. The destructor sends SIGTERM (system shutdown),
// waits, and kills the host if it does not end.
//
// This is the one launcher of the host for every test and bench program.
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ToolRunner.h"

namespace headset::realhost {

// Polls the condition every millisecond until it holds or the time is up.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A fresh folder under /tmp (short: socket paths must fit in 108 bytes),
// removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class RealHostProcess {
public:
    // On folders of its own: <folder>/state, <folder>/run, <folder>/state.log.
    RealHostProcess();
    // On the caller's folders (they are kept); the log is <stateFolder>.log.
    RealHostProcess(std::string stateFolder, std::string runtimeFolder);
    ~RealHostProcess();
    RealHostProcess(const RealHostProcess&) = delete;
    RealHostProcess& operator=(const RealHostProcess&) = delete;

    // Starts the host with the given extra options and waits for its ready
    // line (false when it exits first or does not say it within 15 s).
    bool start(const std::vector<std::string>& extraOptions = {});
    // System shutdown: true when the host ended by itself with exit code 0.
    bool stop();
    // Sends `signal` and waits (SIGKILL after 5 s); the wait status, -1 if none.
    int stopWith(int signal);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The device folder the ready line named.
    const std::string& readyFolder() const { return ready_; }

    // Empty when no own folder was made.
    const std::string& folder() const { return own_.path(); }
    const std::string& runtimeFolder() const { return runtime_; }
    const std::string& stateFolder() const { return state_; }
    std::string log() const;
    static std::string executable();

    // velorctl (built beside the host) against this host's runtime folder;
    // exit code -1 in a build without velorctl.
    testsupport::ToolResult velorctl(std::vector<std::string> args) const;
    // The driver's mixer state as velorctl prints it, by name; empty when
    // velorctl fails.
    std::map<std::string, int> mixer() const;

private:
    std::string logPath() const { return state_ + ".log"; }
    TempFolder own_;
    std::string state_;
    std::string runtime_;
    pid_t pid_ = -1;
    std::string ready_;
};

} // namespace headset::realhost
