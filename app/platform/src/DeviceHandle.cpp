/*
 * Opens a device by its interface path, mapping that path onto a socket inside the device's
 * published folder, and forwards control requests over the resulting Connection. A handle owns a
 * shared Connection and closes it when destroyed; control waits for the answer, while start, post
 * and cancel leave completion to the caller's IoRequest.
 */
#include "platform/DeviceHandle.h"

#include "Connection.h"
#include "platform/DeviceInfoSet.h"
#include "platform/IoRequest.h"
#include "platform/TextCompare.h"
#include "protocol/HostWire.h"

namespace headset::platform {

using protocol::NtStatus;

namespace {

// The device part of an interface path: everything up to and including the
// last backslash (empty when there is none).
std::string_view devicePart(std::string_view path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The reference string becomes one file name in the device's folder, so it must be a plain name:
// not empty, not a dot entry, at most 64 bytes, with no slash, NUL or control character.
bool usableReferenceString(std::string_view ref) {
    if (ref.empty() || ref == "." || ref == ".." || ref.size() > 64) return false;
    for (char c : ref)
        if (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

} // namespace

std::optional<std::string> DeviceHandle::socketPathFor(std::string_view interfacePath) {
    const std::string_view device = devicePart(interfacePath);
    const std::string_view reference = interfacePath.substr(device.size());
    if (device.empty() || !usableReferenceString(reference)) return std::nullopt;
    for (const PublishedDevice& d : DeviceInfoSet::allDevices())
        for (const DeviceInterfaceRecord& i : d.interfaces)
            if (equalsIgnoringCase(devicePart(i.path), device))
                return d.folder + "/" + std::string(reference) + protocol::host::kSocketSuffix;
    return std::nullopt;
}

std::unique_ptr<DeviceHandle> DeviceHandle::open(std::string_view interfacePath, IoMode mode, NtStatus* failure) {
    const auto socketPath = socketPathFor(interfacePath);
    if (!socketPath) {
        // A path that names no published device is reported as not found; a failed connect leaves
        // the status to Connection::connect.
        if (failure) *failure = NtStatus::ObjectNameNotFound;
        return nullptr;
    }
    auto connection = Connection::connect(*socketPath, failure);
    if (!connection) return nullptr;
    return std::unique_ptr<DeviceHandle>(new DeviceHandle(std::move(connection), mode));
}

DeviceHandle::DeviceHandle(std::shared_ptr<Connection> connection, IoMode mode)
    : connection_(std::move(connection)), mode_(mode) {}

DeviceHandle::~DeviceHandle() { close(); }

bool DeviceHandle::close() { return connection_->close(); }

bool DeviceHandle::isOpen() const { return !connection_->isClosed(); }

NtStatus DeviceHandle::control(uint32_t controlCode, const void* input, uint32_t inputLength, void* output,
                               uint32_t outputLength, const AutoResetEvent* handOver) {
    // In synchronous mode the lock is held until the answer arrives, so such requests on one
    // handle run one after another; other modes issue concurrently.
    std::unique_lock<std::mutex> serial(serial_, std::defer_lock);
    if (mode_ == IoMode::Synchronous) serial.lock();
    IoRequest request;
    const NtStatus started = connection_->issue(request, controlCode, input, inputLength, output, outputLength, handOver);
    if (started != NtStatus::Pending) return started;
    return request.wait();
}

NtStatus DeviceHandle::start(IoRequest& request, uint32_t controlCode, const void* input, uint32_t inputLength,
                             void* output, uint32_t outputLength, const AutoResetEvent* handOver) {
    return connection_->issue(request, controlCode, input, inputLength, output, outputLength, handOver);
}

NtStatus DeviceHandle::post(uint32_t controlCode, const void* input, uint32_t inputLength) {
    return connection_->post(controlCode, input, inputLength);
}

bool DeviceHandle::cancel(IoRequest& request) { return connection_->cancel(request); }

void DeviceHandle::raiseServicePriority() { connection_->raiseServicePriority(); }

} // namespace headset::platform
