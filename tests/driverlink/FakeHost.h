#pragma once
// A stand-in for the driver host, for tests of the application's side: it
// publishes devices in a temporary runtime directory (and points the
// platform layer at it), accepts connections on the filter sockets and
// answers each request through a handler the test supplies: complete it now,
// park it (like a pending LINK_WATCH) or drop the connection. A parked
// request completes with STATUS_CANCELLED when a Cancel names it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "posix/UniqueFd.h"
#include "protocol/NtStatus.h"

namespace headset::driverlink_test {

struct HostRequest {
    int connection = 0;
    uint64_t id = 0;
    uint32_t controlCode = 0;
    std::vector<uint8_t> input;
    uint32_t outputLength = 0;
    uint32_t flags = 0; // RequestHeader::flags (this host answers whatever they say, as an older host does)
    int passedFd = -1;  // a descriptor sent as SCM_RIGHTS; the host owns it
    uint32_t word(size_t n) const;
    uint64_t u64(size_t offset) const;
};

struct HostReply {
    enum class Kind { Complete,
                      Park,
                      DropConnection };
    Kind kind = Kind::Complete;
    protocol::NtStatus status = protocol::NtStatus::Success;
    std::vector<uint8_t> output; // the start of the caller's output buffer; the rest is zero

    static HostReply ok(std::vector<uint8_t> out = {}) { return {Kind::Complete, protocol::NtStatus::Success, std::move(out)}; }
    static HostReply fail(protocol::NtStatus s) { return {Kind::Complete, s, {}}; }
    static HostReply park() { return {Kind::Park, protocol::NtStatus::Pending, {}}; }
    static HostReply drop() { return {Kind::DropConnection, protocol::NtStatus::Success, {}}; }
};

using HostHandler = std::function<HostReply(const HostRequest&)>;

struct DeviceSpec {
    std::string name;
    std::string service = "brimvolta-velorcn-service";
    std::string instance = "USB\\VID_3A7E&PID_4B03\\0001";
    // (path, category)
    std::vector<std::pair<std::string, std::string>> interfaces;
    std::vector<std::string> filters = {"xmosctl"};
};

constexpr const char* kAudioCategory = "{6994ad04-93ef-11d0-a3cc-00a0c9223196}";
DeviceSpec headsetDevice(const std::string& name = "headset0", const std::string& instance = "USB\\VID_3A7E&PID_4B03\\0001");

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    const std::string& runtimeDir() const { return runtimeDir_; }
    std::string deviceFolder(const std::string& name) const;

    void publish(const DeviceSpec& device);
    // The device goes away: its folder, its sockets and its connections.
    void unpublish(const std::string& name);
    void setHandler(HostHandler handler);

    // Completes every parked request with `status`.
    void completeParked(protocol::NtStatus status);
    size_t parkedCount();
    size_t connectionCount();
    int cancelsReceived();
    std::vector<HostRequest> requests(); // every DeviceControl request so far, in order
    size_t requestCount(uint32_t controlCode, uint32_t word0);

private:
    struct Listener {
        int fd; // owned by descriptors_
        std::string device;
    };
    struct Parked {
        int connection;
        uint64_t id;
        uint32_t outputLength;
    };
    void run();
    void wake();
    void acceptOn(const Listener& l);
    void serve(int connection);
    void closeConnection(int connection);
    void sendCompletion(int connection, uint64_t id, protocol::NtStatus status, const std::vector<uint8_t>& output,
                        uint32_t outputLength);

    std::string runtimeDir_;
    posix::UniqueFd wakeFd_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Listener> listeners_;
    std::map<int, std::string> connections_;     // fd -> device name
    std::map<int, posix::UniqueFd> descriptors_; // every listener's and connection's, by number
    std::vector<Parked> parked_;
    std::vector<HostRequest> log_;
    std::vector<posix::UniqueFd> receivedFds_;
    int cancels_ = 0;
    HostHandler handler_;
    std::thread thread_;
};

// Polls `condition` until it holds or the time-out passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace headset::driverlink_test
