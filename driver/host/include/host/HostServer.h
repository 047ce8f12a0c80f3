#pragma once
// The driver host: loads the driver against the registry in the state
// folder, plugs a software headset into it on the real-time frame clock,
// publishes the device and serves it until SIGTERM or SIGINT (the system
// shutdown).
//
// Threads: one event loop (epoll) accepts connections, reads datagrams,
// parses them and hands them on: device-control requests to a small worker
// pool (they may block, see WorkerPool), pin messages to the pin service's
// thread. Completions are sent by whichever thread completes. An event loop
// rather than a thread per connection keeps the number of threads fixed
// whatever the clients do, and makes a connection's close (which must
// cancel its requests and close its pin) happen in one place.
#include <map>
#include <memory>
#include <string>

#include "core/Driver.h"
#include "headset/FrameClock.h"
#include "headset/HeadphoneSink.h"
#include "headset/HeadsetModel.h"
#include "headset/MicrophoneSource.h"
#include "host/Connection.h"
#include "host/DevicePublisher.h"
#include "host/HostMessage.h"
#include "host/HostOptions.h"
#include "host/PinService.h"
#include "host/ProbeTap.h"
#include "host/PluggedDevice.h"
#include "host/WorkerPool.h"
#include "kernel/Registry.h"
#include "posix/UniqueFd.h"

namespace headset::softheadset {
class LatencyProbe;
class WavFileSink;
} // namespace headset::softheadset

namespace headset::host {

class HostServer {
public:
    static constexpr unsigned kWorkers = 4;
    static constexpr size_t kMaxConnections = 128;
    static constexpr int kSendBufferBytes = 1 << 20;
    // Real-time priority of the dispatching thread, down from the top of SCHED_FIFO.
    static constexpr int kDispatchPriorityBelowTop = 15;

    explicit HostServer(HostOptions options);
    ~HostServer();
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    // Runs until SIGTERM / SIGINT (which the caller has blocked in every
    // thread). Returns the process exit code.
    int run();

private:
    // The steps of the start, in order; each false with a reason.
    bool setUp(std::string& error);
    bool openSoundEnds(std::string& error);  // the microphone's source, the headphones' sink
    bool prepareFolders(std::string& error); // state folder, publish root, no other host there
    bool openEventLoop(std::string& error);  // epoll, the shutdown signals, the host-control socket
    void attachLatencyProbe();
    bool plug(std::string& error);
    // The device leaves: its interfaces go, requests inside the driver
    // finish, parked ones are cancelled, pins close, then the driver is told
    // and the context freed.
    void removeDevice(bool surprise);
    void tearDown();

    void watch(int fd);
    void unwatch(int fd);
    void accept(int listenFd, SocketKind kind);
    void receive(const std::shared_ptr<Connection>& connection);
    // False when the connection must be closed (malformed message).
    // `receivedFd` is the descriptor that came with the message, if any.
    bool dispatch(const std::shared_ptr<Connection>& connection, const HostMessage& message,
                  posix::UniqueFd receivedFd);
    bool dispatchDeviceControl(const std::shared_ptr<Connection>& connection, const HostMessage& message,
                               posix::UniqueFd receivedFd);
    // LINK_OPEN's event: kept in the connection's handle table.
    static void keepLinkEvent(Connection& connection, const HostMessage& message, posix::UniqueFd event);
    static void raiseDispatchPriority();
    void hostControl(const std::shared_ptr<Connection>& connection, const HostMessage& message);
    void closeConnection(const std::shared_ptr<Connection>& connection);

    HostOptions options_;
    const softheadset::HeadsetModel* model_ = nullptr;
    std::unique_ptr<kernel::RegistryHive> hive_;
    std::unique_ptr<driver::Driver> driver_;
    std::unique_ptr<softheadset::FrameClock> clock_;
    std::unique_ptr<softheadset::MicrophoneSource> microphone_;
    std::unique_ptr<softheadset::WavFileSink> headphones_;
    std::unique_ptr<softheadset::LatencyProbe> latencyProbe_;
    std::unique_ptr<ProbeTap> probeTap_;                        // outlives every device's mixer
    softheadset::MicrophoneSource* microphoneSource_ = nullptr; // what the headset hears (may be null: silence)
    softheadset::HeadphoneSink* headphoneSink_ = nullptr;       // where it plays (may be null)
    std::unique_ptr<WorkerPool> workers_;
    std::unique_ptr<PinService> pins_;

    std::string publishRoot_;
    std::string hostControlPath_;
    posix::UniqueFd hostControlFd_;
    posix::UniqueFd epollFd_;
    posix::UniqueFd signalFd_;

    // Event loop thread only.
    std::shared_ptr<PluggedDevice> device_;
    Publication publication_;
    std::map<int, SocketKind> listeners_;
    std::map<int, std::shared_ptr<Connection>> connections_;
};

} // namespace headset::host
