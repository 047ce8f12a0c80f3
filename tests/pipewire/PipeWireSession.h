#pragma once
// A user's PipeWire session of its own for a test: a private session bus,
// the PipeWire daemon, WirePlumber and pipewire-pulse on a private runtime
// folder (the same folder the driver host publishes in, as on a desktop
// where both use $XDG_RUNTIME_DIR), and libasound in the daemon pointed at
// this build's velorcn PCMs. The environment is set in the test process so
// that every client it starts (pactl, pw-play, the bridge) finds this
// session. Ended in reverse order by the destructor.
#include <sys/types.h>

#include <string>
#include <vector>

namespace headset::pwtest {

class PipeWireSession {
public:
    // `folder` holds the bus socket, the logs and the runtime folder "run".
    explicit PipeWireSession(std::string folder);
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // False with the reason in `error` when a part does not come up.
    bool start(std::string& error);
    std::string runtimeDir() const { return folder_ + "/run"; }
    // True while the daemon, WirePlumber and pipewire-pulse all run.
    bool alive() const;
    // How often the daemon has said so far that a graph cycle came too
    // late ("XRun") or that a follower drifted and had to be set right
    // ("resync (N missed)"; the first one of a stream, "0 missed", is its
    // start): the machine's lateness, as PipeWire itself sees it.
    int lateCycles() const;

private:
    pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& log);
    std::string folder_;
    std::vector<pid_t> children_; // in start order
};

// The full path of a program from the system, or empty.
std::string systemProgram(const std::string& name);

} // namespace headset::pwtest
