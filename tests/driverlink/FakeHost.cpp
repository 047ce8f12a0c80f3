/*
 * Simulates a driver host for tests. A background thread, started in the constructor, polls an
 * eventfd, every published filter socket and every accepted connection. It accepts new connections
 * and turns each received datagram into a HostRequest, which it logs and passes to the test's
 * handler. The returned HostReply decides the outcome: a completion goes back at once, the request
 * is parked until a Cancel or completeParked answers it, or the connection is closed. The test
 * thread and the host thread share the listener, connection, descriptor, parked, log and handler
 * state under lock_, while descriptors_ alone owns the sockets. Every change from the test thread
 * ends with wake(), so the poll loop rebuilds its descriptor set at once instead of waiting out
 * its 100 ms time-out.
 */
#include "FakeHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/RuntimeDirectory.h"
#include "protocol/HostWire.h"
#include "protocol/WireBuffer.h"

namespace headset::driverlink_test {

namespace fs = std::filesystem;
namespace wire = headset::protocol::host;
using protocol::NtStatus;

// The second argument of wordOr is the fallback, so a word the input cannot supply reads as 0.
uint32_t HostRequest::word(size_t n) const { return protocol::WireReader(input.data(), input.size()).wordOr(n, 0); }
uint64_t HostRequest::u64(size_t offset) const {
    // v starts at 0, so 0 is what comes back if the reader leaves it unset.
    uint64_t v = 0;
    protocol::WireReader(input.data(), input.size()).u64(offset, v);
    return v;
}

DeviceSpec headsetDevice(const std::string& name, const std::string& instance) {
    DeviceSpec d;
    d.name = name;
    d.instance = instance;
    // The interface path is the instance prefixed with `\\?\`, with its backslashes turned into
    // '#'; for example "USB\VID_3A7E&PID_4B03\0001" becomes "\\?\USB#VID_3A7E&PID_4B03#0001".
    std::string devicePath = "\\\\?\\" + instance;
    // The replacement starts at offset 4, so the four characters of the prefix keep their
    // backslashes.
    std::replace(devicePath.begin() + 4, devicePath.end(), '\\', '#');
    d.interfaces = {{devicePath + "#" + kAudioCategory + "\\headset", kAudioCategory}};
    return d;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The condition is checked before the deadline, so a condition that becomes true on the
        // last pass still counts as met.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

FakeHost::FakeHost() {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/dlink-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    runtimeDir_ = made;
    fs::create_directories(runtimeDir_ + "/velorcn/devices");
    // Points the platform layer at this directory, so the code under test finds the devices
    // published here.
    platform::RuntimeDirectory::setOverride(runtimeDir_);
    wakeFd_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    // Until a test sets its own handler, every request completes with success and no output.
    handler_ = [](const HostRequest&) { return HostReply::ok(); };
    // The thread starts last, so run() never sees a half-built object.
    thread_ = std::thread([this] { run(); });
}

FakeHost::~FakeHost() {
    stop_ = true;
    wake();
    // The thread is joined before the descriptors are cleared, because run() polls those numbers
    // and must not touch them once they are closed.
    thread_.join();
    descriptors_.clear();
    receivedFds_.clear();
    wakeFd_.reset();
    // An empty override hands the platform layer back its normal runtime directory.
    platform::RuntimeDirectory::setOverride("");
    std::error_code ignored;
    fs::remove_all(runtimeDir_, ignored);
}

std::string FakeHost::deviceFolder(const std::string& name) const { return runtimeDir_ + "/velorcn/devices/" + name; }

void FakeHost::wake() {
    const uint64_t one = 1;
    // Adds one to the eventfd counter; the write only has to make poll() in run() return, so its
    // result is ignored.
    [[maybe_unused]] ssize_t n = write(wakeFd_.get(), &one, sizeof one);
}

// Each filter becomes a listening SOCK_SEQPACKET socket in the device folder, so message
// boundaries survive and each datagram is one request. Any socket failure aborts the test process.
// The sockets join listeners_ only after device.info is in place.
void FakeHost::publish(const DeviceSpec& device) {
    const std::string folder = deviceFolder(device.name);
    fs::create_directories(folder);
    std::vector<Listener> made;
    std::vector<posix::UniqueFd> owned;
    for (const std::string& filter : device.filters) {
        const std::string path = folder + "/" + filter + wire::kSocketSuffix;
        posix::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (!fd || bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd.get(), 8) != 0)
            std::abort();
        // The listener keeps only the number; the UniqueFd moves into descriptors_ below, which
        // keeps the socket open.
        made.push_back({fd.get(), device.name});
        owned.push_back(std::move(fd));
    }
    // device.info last, as a host would: a reader never sees a half-made device.
    std::ofstream info(folder + "/" + wire::kDeviceInfoFile + ".tmp");
    info << "service " << device.service << "\n";
    info << "instance " << device.instance << "\n";
    for (const auto& [path, category] : device.interfaces) {
        info << "interface " << path << "\n";
        info << "category " << category << "\n";
    }
    info.close();
    // The rename replaces device.info in one step, so a reader sees either the old file or the
    // whole new one.
    fs::rename(folder + "/" + wire::kDeviceInfoFile + ".tmp", folder + "/" + wire::kDeviceInfoFile);
    {
        // New listeners are added under the lock and then wake() is called, so the poll loop picks
        // them up on its next pass.
        std::lock_guard<std::mutex> lock(lock_);
        listeners_.insert(listeners_.end(), made.begin(), made.end());
        for (posix::UniqueFd& fd : owned) {
            const int number = fd.get();
            descriptors_[number] = std::move(fd);
        }
    }
    wake();
}

void FakeHost::unpublish(const std::string& name) {
    std::error_code ignored;
    fs::remove_all(deviceFolder(name), ignored);
    // shutdown makes poll report a hang-up on the listeners and end-of-file on the connections,
    // which run() and serve() then clear away.
    std::lock_guard<std::mutex> lock(lock_);
    // Shut down here; the host thread closes the descriptors once it is out of poll.
    for (const Listener& l : listeners_)
        if (l.device == name) ::shutdown(l.fd, SHUT_RDWR);
    for (const auto& [fd, device] : connections_)
        if (device == name) ::shutdown(fd, SHUT_RDWR);
    wake();
}

void FakeHost::setHandler(HostHandler handler) {
    std::lock_guard<std::mutex> lock(lock_);
    handler_ = std::move(handler);
}

void FakeHost::completeParked(NtStatus status) {
    std::lock_guard<std::mutex> lock(lock_);
    // sendCompletion runs with lock_ held, as it does at every call site, so completions and
    // parked_ changes never interleave. Each parked request goes back with no payload, its
    // original output length and zero bytes after the header.
    for (const Parked& p : parked_) sendCompletion(p.connection, p.id, status, {}, p.outputLength);
    parked_.clear();
}

size_t FakeHost::parkedCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return parked_.size();
}

size_t FakeHost::connectionCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return connections_.size();
}

int FakeHost::cancelsReceived() {
    std::lock_guard<std::mutex> lock(lock_);
    return cancels_;
}

std::vector<HostRequest> FakeHost::requests() {
    std::lock_guard<std::mutex> lock(lock_);
    return log_;
}

size_t FakeHost::requestCount(uint32_t controlCode, uint32_t word0) {
    std::lock_guard<std::mutex> lock(lock_);
    // Matches on the control code and on word 0 of the input, which stays 0 for inputs shorter
    // than four bytes.
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const HostRequest& r) {
        return r.controlCode == controlCode && r.word(0) == word0;
    }));
}

void FakeHost::sendCompletion(int connection, uint64_t id, NtStatus status, const std::vector<uint8_t>& output,
                              uint32_t outputLength) {
    // The datagram is the header followed by exactly outputLength bytes, zero-filled before
    // anything is copied in.
    std::vector<uint8_t> datagram(wire::CompletionHeader::kBytes + outputLength, 0);
    wire::CompletionHeader header;
    header.type = static_cast<uint16_t>(wire::MessageType::DeviceControl);
    header.id = id;
    header.status = static_cast<uint32_t>(status);
    header.outputLength = outputLength;
    header.encode(datagram.data());
    // Output longer than outputLength is cut; for example, 20 output bytes and an outputLength of
    // 256 give 20 copied bytes followed by 236 zeros.
    const size_t carried = std::min<size_t>(output.size(), outputLength);
    if (carried > 0) std::memcpy(datagram.data() + wire::CompletionHeader::kBytes, output.data(), carried);
    // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE; the result is ignored,
    // because a vanished peer needs nothing more.
    [[maybe_unused]] ssize_t n = send(connection, datagram.data(), datagram.size(), MSG_NOSIGNAL);
}

void FakeHost::closeConnection(int connection) {
    std::lock_guard<std::mutex> lock(lock_);
    // A connection that is already gone returns here, so a second close, for example after a drop
    // and then end-of-file, changes nothing.
    if (!connections_.erase(connection)) return;
    // Everything the connection held is cancelled with it.
    std::erase_if(parked_, [&](const Parked& p) { return p.connection == connection; });
    // Erasing the UniqueFd closes the socket. Because connections_ no longer lists it, the next
    // pass of run() stops polling it.
    descriptors_.erase(connection);
}

void FakeHost::acceptOn(const Listener& l) {
    // Accepted sockets stay blocking (no SOCK_NONBLOCK); serve() reads them with MSG_DONTWAIT
    // instead.
    posix::UniqueFd accepted(accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!accepted) return;
    const int fd = accepted.get();
    std::lock_guard<std::mutex> lock(lock_);
    // Each connection remembers the device of the listener it came through, so unpublish can find
    // and shut it.
    connections_[fd] = l.device;
    descriptors_[fd] = std::move(accepted);
}

void FakeHost::serve(int connection) {
    std::vector<uint8_t> buffer(wire::kMaxDatagram);
    iovec part{buffer.data(), buffer.size()};
    // The control buffer has room for four descriptors, but only one is kept below.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(connection, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // EAGAIN means nothing is waiting to be read, and EINTR means the read was interrupted; either
    // way the connection stays open.
    if (received < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // A read of zero means the peer closed, or unpublish shut the connection down; that and any
    // other error close the connection.
    if (received <= 0) {
        closeConnection(connection);
        return;
    }
    int passedNumber = -1;
    // Each SCM_RIGHTS header overwrites passedNumber, so only the first descriptor of the last
    // such header is kept.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(&passedNumber, CMSG_DATA(c), sizeof(int));
    // Wrapping the descriptor right away closes it on every early return (a malformed datagram or
    // a Cancel); only DeviceControl requests move it into receivedFds_.
    posix::UniqueFd passed(passedNumber);

    wire::RequestHeader header;
    if (!header.decode(buffer.data(), static_cast<size_t>(received))) {
        closeConnection(connection); // malformed datagrams close the connection
        return;
    }
    // A Cancel is counted even when no parked request matches it, for example when one arrives
    // after completeParked.
    if (header.type == static_cast<uint16_t>(wire::MessageType::Cancel)) {
        std::lock_guard<std::mutex> lock(lock_);
        ++cancels_;
        auto it = std::find_if(parked_.begin(), parked_.end(),
                               [&](const Parked& p) { return p.connection == connection && p.id == header.id; });
        if (it != parked_.end()) {
            sendCompletion(connection, it->id, NtStatus::Cancelled, {}, it->outputLength);
            parked_.erase(it);
        }
        return;
    }
    HostRequest request;
    request.connection = connection;
    request.id = header.id;
    request.controlCode = header.controlCode;
    // The input is everything after the fixed header, up to the received length.
    request.input.assign(buffer.begin() + wire::RequestHeader::kBytes, buffer.begin() + received);
    request.outputLength = header.outputLength;
    request.flags = header.flags;
    request.passedFd = passed.get();
    // The handler is copied under the lock and then called without it, so it may take its own
    // locks, and setHandler can swap it while a request is in flight.
    HostHandler handler;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (passed) receivedFds_.push_back(std::move(passed)); // kept open until the fake host goes
        // The request is logged before the handler runs, so requests() shows even parked and
        // dropped requests, in arrival order.
        log_.push_back(request);
        handler = handler_;
    }
    const HostReply reply = handler(request);
    switch (reply.kind) {
        case HostReply::Kind::Complete: {
            std::lock_guard<std::mutex> lock(lock_);
            // The completion uses the request's outputLength, not the size of reply.output, so the
            // caller always gets a datagram of the length it asked for.
            sendCompletion(connection, header.id, reply.status, reply.output, header.outputLength);
            break;
        }
        case HostReply::Kind::Park: {
            std::lock_guard<std::mutex> lock(lock_);
            // A parked entry keeps only what a later completion needs: the connection, the id and
            // the output length.
            parked_.push_back({connection, header.id, header.outputLength});
            break;
        }
        case HostReply::Kind::DropConnection: closeConnection(connection); break;
    }
}

void FakeHost::run() {
    while (!stop_) {
        // Slot 0 is always the wake eventfd, followed by one slot per listener and then one per
        // connection.
        std::vector<pollfd> fds{{wakeFd_.get(), POLLIN, 0}};
        std::vector<Listener> listeners;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // The copy of listeners_ keeps the indices below lined up with fds, even if the test
            // thread changes listeners_ while poll waits.
            listeners = listeners_;
            for (const Listener& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
            for (const auto& [fd, device] : connections_) fds.push_back({fd, POLLIN, 0});
        }
        // The 100 ms time-out makes the loop re-check stop_ and rebuild the set even when no wake
        // arrives.
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        uint64_t drained = 0;
        // The eventfd is non-blocking, so this read drains any pending wake without stalling when
        // there is none.
        [[maybe_unused]] ssize_t n = read(wakeFd_.get(), &drained, sizeof drained);
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            // Indices 1 to listeners.size() are listeners; any higher index is a connection.
            if (i <= listeners.size()) {
                const Listener& l = listeners[i - 1];
                // A hang-up or error on a listener means unpublish shut it down, so the listener
                // is removed and its socket closed instead of accepting.
                if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    // Shut down by unpublish: the listener goes away.
                    std::lock_guard<std::mutex> lock(lock_);
                    std::erase_if(listeners_, [&](const Listener& x) { return x.fd == l.fd; });
                    descriptors_.erase(l.fd);
                } else {
                    acceptOn(l);
                }
            } else {
                serve(fds[i].fd);
            }
        }
    }
}

} // namespace headset::driverlink_test
