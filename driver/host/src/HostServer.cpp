/*
 * Runs the host process: setUp opens the sound ends, folders, event loop, driver, frame clock,
 * worker pool and pin service, plugs in one software headset and publishes it, then run serves
 * every socket from a single epoll thread until SIGTERM or SIGINT shows up on the signalfd.
 * Listening sockets map to a SocketKind in listeners_, accepted ones to a Connection in
 * connections_. Each readable connection is drained in batches and each message dispatched by
 * type: link exchanges run on this thread, other device controls go to the workers, pin messages
 * to the pin service, and host-control commands unplug or replug the device. tearDown undoes setUp
 * and copes with a setUp that stopped part way, since each step checks what exists.
 */
#include "host/HostServer.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/Mixer.h"
#include "headset/LatencyProbe.h"
#include "headset/SineSource.h"
#include "headset/WavFileSink.h"
#include "headset/WavFileSource.h"
#include "protocol/ControlCodes.h"
#include "protocol/PinWire.h"

namespace headset::host {

using protocol::NtStatus;
using protocol::host::HostControlCommand;
using protocol::host::MessageType;

namespace {

// Service key given to the driver together with the registry hive kept in the state folder.
constexpr const char* kServiceKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\brimvolta-velorcn-service";
// Room for four descriptors per datagram; more arrive with MSG_CTRUNC set and close the
// connection.
constexpr size_t kMaxReceivedFds = 4;
constexpr int kMessagesPerWake = 64; // fairness between busy connections

// The only codes a ControlFilter socket may send; any other code is answered InvalidDeviceRequest.
bool privateCode(uint32_t code) {
    return code == protocol::IOCTL_ASIO_LINK || code == protocol::IOCTL_DEVICE_CHANNEL || code == protocol::IOCTL_CONTROL;
}

// One reference string marks the control filter socket; every other published socket serves the
// main filter.
SocketKind kindOf(const std::string& referenceString) {
    return referenceString == "xmosctl" ? SocketKind::ControlFilter : SocketKind::MainFilter;
}

} // namespace

HostServer::HostServer(HostOptions options) : options_(std::move(options)) {}

HostServer::~HostServer() { tearDown(); }

// Order matters: the event loop exists before plug adds the published sockets to it, the clock
// exists before attachLatencyProbe reads its frame number, and the clock starts only after the
// device is plugged and published.
bool HostServer::setUp(std::string& error) {
    model_ = options_.model;
    if (!model_) {
        error = "no headset model";
        return false;
    }
    if (!openSoundEnds(error) || !prepareFolders(error) || !openEventLoop(error)) return false;
    hive_ = std::make_unique<kernel::RegistryHive>(options_.stateDir);
    driver_ = std::make_unique<driver::Driver>(*hive_, kServiceKey);
    clock_ = std::make_unique<softheadset::FrameClock>(softheadset::FrameClock::Mode::RealTime);
    attachLatencyProbe();
    workers_ = std::make_unique<WorkerPool>(kWorkers);
    pins_ = std::make_unique<PinService>();
    if (!plug(error)) return false;
    if (!clock_->start()) {
        error = "cannot start the frame clock";
        return false;
    }
    return true;
}

// Silence and Impulse leave microphone_ null, as a non-Wav headphone choice leaves headphones_;
// attachLatencyProbe, which runs later, may point the source or sink at the probe.
bool HostServer::openSoundEnds(std::string& error) {
    const MicrophoneChoice& mic = options_.microphone;
    if (mic.kind == MicrophoneChoice::Kind::Sine) {
        microphone_ = std::make_unique<softheadset::SineSource>(mic.frequencyHz, mic.levelDbfs);
    } else if (mic.kind == MicrophoneChoice::Kind::Wav) {
        microphone_ = softheadset::WavFileSource::open(mic.path, error);
        if (!microphone_) return false;
    }
    if (options_.headphones.kind == HeadphoneChoice::Kind::Wav) {
        headphones_ = softheadset::WavFileSink::open(options_.headphones.path, error);
        if (!headphones_) return false;
    }
    // These raw pointers are what the device receives; they default to the owned ends and may be
    // redirected to the latency probe.
    microphoneSource_ = microphone_.get();
    headphoneSink_ = headphones_.get();
    return true;
}

// Creation errors are ignored; the folder is judged only by whether a directory exists afterwards.
bool HostServer::prepareFolders(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(options_.stateDir, ec);
    if (!std::filesystem::is_directory(options_.stateDir)) {
        error = "cannot use state folder " + options_.stateDir;
        return false;
    }
    if (!DevicePublisher::preparePublishRoot(options_.runtimeDir, publishRoot_, error)) return false;
    hostControlPath_ = publishRoot_ + "/" + protocol::host::kHostControlSocket;
    // A host already listening on the control socket makes this one stop before listenAt unlinks
    // its path and binds anew.
    if (DevicePublisher::someoneListens(hostControlPath_)) {
        error = "another host runs on " + publishRoot_;
        return false;
    }
    return true;
}

bool HostServer::openEventLoop(std::string& error) {
    epollFd_.reset(::epoll_create1(EPOLL_CLOEXEC));
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // The loop never reads this descriptor: any readiness on it ends the loop.
    signalFd_.reset(::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!epollFd_ || !signalFd_) {
        error = std::string("event loop: ") + std::strerror(errno);
        return false;
    }
    watch(signalFd_.get());
    hostControlFd_ = DevicePublisher::listenAt(hostControlPath_, error);
    if (!hostControlFd_) return false;
    watch(hostControlFd_.get());
    // The host control socket is kept as a listener like the device sockets, so run's accept path
    // serves it too.
    listeners_[hostControlFd_.get()] = SocketKind::HostControl;
    return true;
}

void HostServer::attachLatencyProbe() {
    // The latency probe is the microphone, the headphones or both; it
    // needs the frame clock to time what it sends and hears.
    if (!options_.wantsLatencyProbe()) return;
    // periodMs comes from the microphone option even when the microphone is not the impulse
    // source; it then holds that option's default.
    latencyProbe_ =
        std::make_unique<softheadset::LatencyProbe>(*clock_, static_cast<uint32_t>(options_.microphone.periodMs));
    if (options_.microphone.kind == MicrophoneChoice::Kind::Impulse) microphoneSource_ = latencyProbe_.get();
    // With --probe-after 500 and the clock at frame 1000, the probe counts impulses from frame
    // 1500, one frame being a millisecond.
    if (options_.headphones.kind == HeadphoneChoice::Kind::Probe) headphoneSink_ = latencyProbe_.get();
    // One USB frame a millisecond.
    latencyProbe_->countFromFrame(clock_->currentFrameNumber() + options_.probeAfterMs);
    // The tap holds a reference to the probe, so it is made only together with one and is reset
    // before it in tearDown.
    if (options_.probeTap) probeTap_ = std::make_unique<ProbeTap>(*latencyProbe_, *options_.probeTap);
}

bool HostServer::plug(std::string& error) {
    auto device = std::make_shared<PluggedDevice>(*driver_, *model_, *clock_, microphoneSource_, headphoneSink_);
    // On a failed start nothing is published and the new device is dropped when this returns.
    const NtStatus status = device->start();
    if (status != NtStatus::Success) {
        error = std::string("device start failed: ") + protocol::statusName(status);
        return false;
    }
    // The tap is set through run, on the device's own context; a false result from run is ignored.
    if (probeTap_) device->run([&](driver::DeviceContext& c) { c.streaming.mixer().setTap(probeTap_.get()); });
    // Control interfaces come first; publish makes one socket per distinct reference string across
    // both lists.
    std::vector<std::string> paths = device->controlInterfaces();
    for (auto& p : device->mainInterfaces()) paths.push_back(p);
    if (!DevicePublisher::publish(publishRoot_, device->instanceId(), paths, device->displayName(), publication_,
                                  error)) {
        // The device already started, so it is closed and removed before being dropped.
        device->closeDoor();
        device->finishRemoval();
        return false;
    }
    // Each published listening descriptor joins epoll, and listeners_ records its kind for accept.
    for (const auto& s : publication_.sockets) {
        watch(s.fd.get());
        listeners_[s.fd.get()] = kindOf(s.referenceString);
    }
    // device_ is set only once publishing succeeded, so an unplug before then finds no device.
    device_ = std::move(device);
    return true;
}

// Stops new connections first (sockets unwatched, folder unpublished), then closes the device's
// door, cancels the pending requests of connections on this device, closes its pins and finishes
// the removal; a surprise removal also unplugs the headset first and uses the surprise finish.
void HostServer::removeDevice(bool surprise) {
    if (!device_) return;
    for (const auto& s : publication_.sockets) {
        unwatch(s.fd.get());
        listeners_.erase(s.fd.get());
    }
    DevicePublisher::unpublish(publication_);
    if (surprise) device_->unplugHeadset();
    device_->closeDoor();
    // Compared by shared pointer; host-control connections hold null and never match.
    for (auto& [fd, c] : connections_)
        if (c->device() == device_) c->cancelAll();
    pins_->closePinsOf(device_.get(), surprise);
    if (surprise)
        device_->finishSurpriseRemoval();
    else
        device_->finishRemoval();
    // Open connections keep the (now empty) device; their requests fail.
    device_.reset();
}

void HostServer::tearDown() {
    if (driver_) driver_->shutdown(); // settings saved, streaming stopped
    if (driver_) removeDevice(false);
    // Iterates over a copy, because closeConnection erases entries from connections_.
    for (auto& [fd, c] : std::map<int, std::shared_ptr<Connection>>(connections_)) closeConnection(c);
    workers_.reset(); // runs what is queued: those requests find the device gone
    pins_.reset();
    if (clock_) clock_->stop();
    if (hostControlFd_) {
        hostControlFd_.reset();
        ::unlink(hostControlPath_.c_str());
    }
    signalFd_.reset();
    epollFd_.reset();
    driver_.reset();
    if (headphones_) headphones_->close();
    if (latencyProbe_) {
        // The report is printed last, after the driver that feeds the probe has been reset; the
        // tap that points at the probe goes before it.
        std::printf("%s\n", latencyProbe_->report().c_str());
        std::fflush(stdout);
        probeTap_.reset();
        latencyProbe_.reset();
    }
}

// Level-triggered EPOLLIN; the descriptor itself is the key that run looks up in listeners_ and
// connections_. epoll_ctl errors are not checked.
void HostServer::watch(int fd) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    ::epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, fd, &e);
}

void HostServer::unwatch(int fd) { ::epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, fd, nullptr); }

// A failed setUp prints its reason, tears down what was built and returns 1; a stop signal, or an
// epoll_wait error other than EINTR, tears down and returns 0.
int HostServer::run() {
    std::string error;
    if (!setUp(error)) {
        std::fprintf(stderr, "brimvolta-velorcn: %s\n", error.c_str());
        tearDown();
        return 1;
    }
    // Raised only after setUp, so threads started there keep the scheduling they were created
    // with; a later change to this thread does not reach them.
    raiseDispatchPriority();
    // Flushed at once because stdout is fully buffered when it is a pipe, and a waiting process
    // reads this line to learn the device folder.
    std::printf("ready: %s\n", publication_.folder.c_str());
    std::fflush(stdout);

    bool stopping = false;
    epoll_event events[32];
    while (!stopping) {
        const int n = ::epoll_wait(epollFd_.get(), events, 32, -1);
        if (n < 0 && errno != EINTR) break;
        // Once the signal is seen, the rest of the batch is skipped.
        for (int i = 0; i < n && !stopping; ++i) {
            const int fd = events[i].data.fd;
            if (fd == signalFd_.get()) {
                stopping = true;
            } else if (auto l = listeners_.find(fd); l != listeners_.end()) {
                accept(fd, l->second);
            } else if (auto c = connections_.find(fd); c != connections_.end()) {
                // A copy of the shared pointer, because receive may erase the map entry and the
                // Connection must outlive that.
                receive(std::shared_ptr<Connection>(c->second));
            }
        }
    }
    tearDown();
    return 0;
}

// Accepts until accept4 fails, which on the non-blocking listener means no connection is waiting;
// the accepted sockets themselves are blocking.
void HostServer::accept(int listenFd, SocketKind kind) {
    for (;;) {
        // Sends and reads both use MSG_DONTWAIT (see Connection::sendCompletion).
        posix::UniqueFd accepted(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted) return;
        if (connections_.size() >= kMaxConnections) continue; // refused: closed here
        const int fd = accepted.get();
        // Room for a client's completions while its reading thread is
        // briefly descheduled (the kernel caps this at net.core.wmem_max).
        const int sendBuffer = kSendBufferBytes;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // Host-control connections get no device; filter connections share the current device_,
        // which is null after an unplug.
        connections_[fd] = std::make_shared<Connection>(std::move(accepted), kind,
                                                        kind == SocketKind::HostControl ? nullptr : device_);
        watch(fd);
    }
}

void HostServer::receive(const std::shared_ptr<Connection>& connection) {
    // One buffer the size of the largest datagram, reused for every read on this thread, so each
    // message must be handled before the next recvmsg overwrites it.
    static thread_local std::vector<uint8_t> buffer(protocol::host::kMaxDatagram);
    // After 64 messages the other ready descriptors get their turn; level-triggered EPOLLIN
    // reports this connection again if more is queued.
    for (int k = 0; k < kMessagesPerWake; ++k) {
        iovec iov{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxReceivedFds)];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(connection->fd(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        // EAGAIN means the socket is drained; the connection stays open.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // A zero-length read on a SEQPACKET socket means the peer closed its end.
        if (n <= 0) return closeConnection(connection); // peer gone (or error)

        std::vector<posix::UniqueFd> fds;
        // Every passed descriptor is wrapped before any check, so a message refused below still
        // releases them all.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // For example two descriptors give cmsg_len = CMSG_LEN(8), and (CMSG_LEN(8) -
            // CMSG_LEN(0)) / 4 = 2.
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds.emplace_back(fd);
            }
        }
        // MSG_TRUNC means the datagram was larger than the buffer, MSG_CTRUNC that its descriptors
        // did not all fit in the control buffer.
        const bool truncated = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
        HostMessage message;
        const char* problem = truncated        ? "datagram or its descriptors truncated"
                              : fds.size() > 1 ? "more than one descriptor"
                                               : parseHostMessage(buffer.data(), static_cast<size_t>(n),
                                                                  connection->kind(), message);
        if (problem) { // the descriptors that came along close with `fds`
            std::fprintf(stderr, "brimvolta-velorcn: closing a connection: %s\n", problem);
            return closeConnection(connection);
        }
        // dispatch returns false only for a request id already pending on this connection.
        if (!dispatch(connection, message, fds.empty() ? posix::UniqueFd() : std::move(fds[0]))) {
            std::fprintf(stderr, "brimvolta-velorcn: closing a connection: request id %llu already pending\n",
                         static_cast<unsigned long long>(message.id()));
            return closeConnection(connection);
        }
    }
}

void HostServer::raiseDispatchPriority() {
    // Requests complete in the caller's time on the real system; here they
    // pass through this thread, so it runs real-time where the system
    // grants it, below the bus clock and the application's stream thread.
    sched_param param{};
    // The priority sits kDispatchPriorityBelowTop steps under the SCHED_FIFO maximum; if the
    // system refuses, the result is ignored and the thread keeps its normal scheduling.
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - kDispatchPriorityBelowTop;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

bool HostServer::dispatch(const std::shared_ptr<Connection>& connection, const HostMessage& message,
                          posix::UniqueFd receivedFd) {
    // Only LINK_OPEN keeps a descriptor that came along; any other closes
    // when this returns.
    switch (message.type()) {
        case static_cast<uint16_t>(MessageType::DeviceControl):
            return dispatchDeviceControl(connection, message, std::move(receivedFd));
        case static_cast<uint16_t>(MessageType::Cancel):
            connection->cancel(message.id());
            return true;
        case protocol::host::kHostControlMessage:
            hostControl(connection, message);
            return true;
        default: // pin messages (the parser let only those through)
            pins_->post(connection, message);
            return true;
    }
}

bool HostServer::dispatchDeviceControl(const std::shared_ptr<Connection>& connection, const HostMessage& message,
                                       posix::UniqueFd receivedFd) {
    // Answered only if the client waits for a completion, dropped otherwise; returning true keeps
    // the connection open.
    if (connection->kind() == SocketKind::ControlFilter && !privateCode(message.header.controlCode)) {
        if (message.wantsCompletion())
            connection->sendCompletion(message.type(), message.id(), NtStatus::InvalidDeviceRequest, nullptr, 0);
        return true;
    }
    // The exchange of the application's audio runs here at once: it never
    // waits for the device, and a hop through a worker thread would eat into
    // the one block period the application has to answer. It allocates
    // nothing on this real-time thread.
    if (!receivedFd && isLinkExchange(message)) {
        // NotInline, an exchange too large for the connection's buffer, falls through to the
        // queued path below, which still runs it on this thread.
        const auto result = connection->runExchange(message, *driver_);
        if (result == Connection::InlineResult::Duplicate) return false;
        if (result == Connection::InlineResult::Ran) return true;
    }
    // Registered before the request runs, so the driver finds the event
    // when it references the handle.
    if (receivedFd) keepLinkEvent(*connection, message, std::move(receivedFd));
    bool duplicate = false;
    // A null request without duplicate means the connection is closed or already has kMaxPending
    // requests, and the client gets InsufficientResources.
    auto request = connection->admit(message, duplicate);
    if (duplicate) return false;
    if (!request) {
        if (message.wantsCompletion())
            connection->sendCompletion(message.type(), message.id(), NtStatus::InsufficientResources, nullptr, 0);
        return true;
    }
    // A request sent before its connection closed still reaches the driver,
    // as an I/O request issued before a handle closes does: a LINK_WATCH
    // cancelled on its way parks nothing and closes the link at once.
    auto runRequest = [this, request, connection] {
        kernel::IoRequest& io = *request->io;
        // run reports false when the device no longer takes requests; completing with NoSuchDevice
        // then goes through onComplete, which answers and forgets the request.
        if (!connection->device()->run([&](driver::DeviceContext& d) { driver_->deviceControl(d, io); }))
            io.complete(NtStatus::NoSuchDevice);
    };
    // An exchange too large for the connection's record still runs here, in
    // a record of its own.
    if (isLinkExchange(message))
        runRequest();
    else
        workers_->post(std::move(runRequest));
    return true;
}

// The handle is the 64-bit value at byte 8 of a LINK_OPEN input; another command or an input too
// short for it leaves the descriptor to close here, and add itself refuses handle 0 or a
// descriptor that is not an eventfd.
void HostServer::keepLinkEvent(Connection& connection, const HostMessage& message, posix::UniqueFd event) {
    const protocol::WireReader in(message.input, message.inputLength);
    uint64_t handle = 0;
    if (message.header.controlCode == protocol::IOCTL_ASIO_LINK &&
        in.wordOr(0, 0) == static_cast<uint32_t>(protocol::LinkCommand::LINK_OPEN) && in.u64(8, handle))
        connection.handles().add(handle, std::move(event));
}

// An unknown command stays InvalidParameter; Unplug with nothing plugged reports NoSuchDevice and
// removeDevice returns at once.
void HostServer::hostControl(const std::shared_ptr<Connection>& connection, const HostMessage& message) {
    NtStatus status = NtStatus::InvalidParameter;
    switch (static_cast<HostControlCommand>(message.header.controlCode)) {
        case HostControlCommand::Unplug:
            status = device_ ? NtStatus::Success : NtStatus::NoSuchDevice;
            removeDevice(true);
            break;
        case HostControlCommand::Replug: {
            std::string error;
            if (device_) {
                status = NtStatus::InvalidDeviceRequest; // already plugged in
            } else if (plug(error)) {
                status = NtStatus::Success;
            } else {
                std::fprintf(stderr, "brimvolta-velorcn: replug: %s\n", error.c_str());
                status = NtStatus::Unsuccessful;
            }
            break;
        }
    }
    // The answer is sent even when the message asked for no completion.
    connection->sendCompletion(message.type(), message.id(), status, nullptr, 0);
}

// The descriptor leaves epoll and the map before close shuts it down and cancels pending requests;
// the caller's shared pointer keeps the Connection alive through that. Only main filter
// connections may open pins, so only they are reported to the pin service.
void HostServer::closeConnection(const std::shared_ptr<Connection>& connection) {
    unwatch(connection->fd());
    connections_.erase(connection->fd());
    connection->close();
    if (connection->kind() == SocketKind::MainFilter) pins_->connectionClosed(connection);
}

} // namespace headset::host
