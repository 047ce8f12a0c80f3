#pragma once
// The real driver host as a child process on temporary state and runtime
// folders, for end-to-end tests: started, waited for until it says it is
// ready, stopped with SIGTERM (the system shutdown), and cleaned up.
#include <sys/types.h>

#include <csignal>

#include <string>
#include <vector>

#include "ToolRunner.h"

namespace hosttest {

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

class HostProcess {
public:
    HostProcess(std::string stateDir, std::string runtimeDir) : stateDir_(std::move(stateDir)), runtimeDir_(std::move(runtimeDir)) {}
    ~HostProcess();   // SIGKILL if still running

    // Starts the host with the extra options; true once it printed its
    // ready line (the device folder is in readyFolder()).
    bool start(const std::vector<std::string>& extra = {});
    // Sends `signal` (the system shutdown) and waits; the exit status as
    // waitpid reports it, -1 if none.
    int stop(int signal = SIGTERM);
    pid_t pid() const { return pid_; }
    const std::string& readyFolder() const { return ready_; }
    const std::string& runtimeDir() const { return runtimeDir_; }
    const std::string& stateDir() const { return stateDir_; }
    std::string log() const;   // what the host printed

private:
    std::string stateDir_;
    std::string runtimeDir_;
    pid_t pid_ = -1;
    std::string ready_;
};

using testsupport::runTool;
using testsupport::ToolResult;

} // namespace hosttest
