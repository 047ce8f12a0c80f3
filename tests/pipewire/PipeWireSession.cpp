/*
 * Starts a private PipeWire session for tests and tears it down again. `start` points the test
 * process's environment at folders under `folder_`, then launches dbus-daemon, pipewire,
 * wireplumber and pipewire-pulse in that order. Each child inherits that environment, and `start`
 * waits for the socket each part makes before going on. `spawn` records every child's pid in
 * `children_` in start order; `alive` and the destructor rely on that order, with dbus-daemon
 * first. `lateCycles` rereads the daemon's log file from the start on each call, so its count is
 * cumulative.
 */
#include "PipeWireSession.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "ProcessSpawn.h"
#include "RealHostProcess.h"

namespace headset::pwtest {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Each part says it is up by making its socket; the time limit is a safety net.
bool appears(const std::string& path) {
    return realhost::waitFor([&] { return exists(path); }, std::chrono::seconds(15));
}

} // namespace

// Tries /usr/bin before /bin and returns the first path that is executable, or an empty string
// when neither is.
std::string systemProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
        const std::string path = dir + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

PipeWireSession::PipeWireSession(std::string folder) : folder_(std::move(folder)) {}

// Stops the children newest first (pipewire-pulse, wireplumber, pipewire, then the bus), waiting
// for each to exit before signalling the next.
PipeWireSession::~PipeWireSession() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        ::kill(*it, SIGTERM);
        ::waitpid(*it, nullptr, 0);
    }
}

pid_t PipeWireSession::spawn(const std::string& program, const std::vector<std::string>& args, const std::string& log) {
    const pid_t pid = testsupport::spawnProcessLogged(systemProgram(program), args, folder_ + "/" + log);
    // Only a positive pid is recorded, so a failed spawn leaves `children_` shorter than four and
    // `alive` false.
    if (pid > 0) children_.push_back(pid);
    return pid;
}

// The result of mkdir is ignored, so a runtime folder that already exists is reused.
bool PipeWireSession::start(std::string& error) {
    ::mkdir(runtimeDir().c_str(), 0700);
    const std::string bus = folder_ + "/bus";
    // Where WirePlumber keeps its state (default nodes): not the user's.
    ::setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
    ::setenv("VELORCN_RUNTIME_DIR", runtimeDir().c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder_ + "/state-home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder_ + "/config-home").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
    ::setenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" VELORCN_BUILD_CONF, 1);
    ::unsetenv("PIPEWIRE_REMOTE");
    ::unsetenv("PULSE_SERVER");
    if (spawn("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}, "dbus.log") < 0 ||
        !appears(bus)) {
        error = "the session bus did not start";
        return false;
    }
    // The daemon logs its late cycles at the info level.
    ::setenv("PIPEWIRE_DEBUG", "3", 1);
    const pid_t daemon = spawn("pipewire", {}, "pipewire.log");
    ::unsetenv("PIPEWIRE_DEBUG");
    if (daemon < 0 || !appears(runtimeDir() + "/pipewire-0")) {
        error = "pipewire did not start";
        return false;
    }
    // The pulse socket is awaited only after both spawns, so either part failing gives the same
    // message.
    if (spawn("wireplumber", {}, "wireplumber.log") < 0 || spawn("pipewire-pulse", {}, "pipewire-pulse.log") < 0 ||
        !appears(runtimeDir() + "/pulse/native")) {
        error = "wireplumber or pipewire-pulse did not start";
        return false;
    }
    return true;
}

// A line such as "resync (3 missed)" counts, while "(0 missed)" marks a stream's start and does
// not.
int PipeWireSession::lateCycles() const {
    std::ifstream log(folder_ + "/pipewire.log");
    int late = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find("XRun!") != std::string::npos ||
            (line.find(" missed)") != std::string::npos && line.find("(0 missed)") == std::string::npos))
            ++late;
    return late;
}

// Index 0 is dbus-daemon and is not checked. Any nonzero waitpid result means the child has exited
// or cannot be waited for.
bool PipeWireSession::alive() const {
    for (size_t i = 1; i < children_.size(); ++i)
        if (::waitpid(children_[i], nullptr, WNOHANG) != 0) return false;
    return children_.size() == 4;
}

} // namespace headset::pwtest
