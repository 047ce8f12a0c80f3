#pragma once
// The bridge's event loop: PipeWire's main loop with the device watch's
// descriptors in it. Nothing runs on a timer: a change in the runtime
// folder, the host's hang-up, a message from the daemon or SIGTERM/SIGINT
// wakes it.
#include <memory>
#include <string>

#include "DeviceWatch.h"
#include "HeadsetNodes.h"

struct pw_main_loop;
struct pw_context;
struct pw_core;
struct spa_source;

namespace headset::pwbridge {

class Bridge {
public:
    Bridge(std::string runtimeDir, std::string pcm);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Connects to the PipeWire daemon and serves until a signal (exit 0)
    // or until the daemon goes away (exit 1: the service manager starts
    // the bridge again with the daemon).
    int run();

private:
    struct Hooks;
    bool setUp(std::string& error);
    void deviceChanged();
    void daemonGone(const char* why);
    void followHostDescriptor();

    std::string runtimeDir_;
    std::string pcm_;
    pw_main_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    std::unique_ptr<Hooks> hooks_;
    DeviceWatch watch_;
    std::unique_ptr<HeadsetNodes> nodes_;
    spa_source* changeSource_ = nullptr;
    spa_source* hostSource_ = nullptr;
    int hostFdWatched_ = -1;
    int exitCode_ = 0;
};

} // namespace headset::pwbridge
