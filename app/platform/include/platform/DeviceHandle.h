#pragma once
// An open handle on a device interface of the driver host, and the device
// I/O requests sent on it.
//
// open() takes a Windows-style interface path: its last component (after the
// last backslash) is the reference string and selects the filter's socket,
// "<reference string>.sock", in the folder of the published device one of
// whose interface paths has the same device part (compared ignoring case).
//
// A synchronous handle runs one request at a time, as the system serialises
// synchronous I/O on a handle; an overlapped handle lets requests overlap and
// finish in any order. Closing the handle ends the connection: the host
// cancels what it holds, and requests still in flight here finish with
// STATUS_CANCELLED. The object stays valid after close (every request then
// fails with STATUS_INVALID_HANDLE) so that a thread racing a close never
// touches a freed descriptor.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/NtStatus.h"

namespace headset::platform {

class AutoResetEvent;
class Connection;
class IoRequest;

enum class IoMode { Synchronous,
                    Overlapped };

class DeviceHandle {
public:
    // nullptr on failure, with the reason in *failure when given:
    // STATUS_OBJECT_NAME_NOT_FOUND (no such device or filter),
    // STATUS_ACCESS_DENIED, STATUS_NO_SUCH_DEVICE (host gone),
    // STATUS_INSUFFICIENT_RESOURCES.
    static std::unique_ptr<DeviceHandle> open(std::string_view interfacePath, IoMode mode,
                                              protocol::NtStatus* failure = nullptr);
    ~DeviceHandle();
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    IoMode mode() const { return mode_; }
    // True when this call closed the handle (false if it was closed already).
    bool close();
    bool isOpen() const;

    // Sends the request and waits for its completion; returns its status.
    // handOver, when given, travels with the request as SCM_RIGHTS so the
    // host can register it under the handle value the request carries.
    protocol::NtStatus control(uint32_t controlCode, const void* input, uint32_t inputLength, void* output,
                               uint32_t outputLength, const AutoResetEvent* handOver = nullptr);
    // Starts an overlapped request: STATUS_PENDING when it is in flight
    // (it finishes through `request`), any other status when it was not sent.
    protocol::NtStatus start(IoRequest& request, uint32_t controlCode, const void* input, uint32_t inputLength,
                             void* output, uint32_t outputLength, const AutoResetEvent* handOver = nullptr);
    // Sends a request whose completion nobody waits for (nothing comes back,
    // whatever its status); the host runs it in order with the handle's
    // other requests. STATUS_SUCCESS when it went out, any other status when
    // it was not sent.
    protocol::NtStatus post(uint32_t controlCode, const void* input, uint32_t inputLength);
    // Asks the host to cancel one request; false when it is not in flight on this handle.
    bool cancel(IoRequest& request);

    // Runs the thread that receives completions at time-critical priority,
    // for handles whose requests sit on a real-time path.
    void raiseServicePriority();

    // The socket an interface path opens, or nothing when no published
    // device has that device part or the reference string is unusable.
    static std::optional<std::string> socketPathFor(std::string_view interfacePath);

private:
    DeviceHandle(std::shared_ptr<Connection> connection, IoMode mode);

    std::shared_ptr<Connection> connection_;
    const IoMode mode_;
    std::mutex serial_; // synchronous handles: one request at a time
};

} // namespace headset::platform
