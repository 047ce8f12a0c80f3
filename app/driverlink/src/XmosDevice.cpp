/*
 * Implements MyDevice on a synchronous DeviceHandle. open looks up the control path and replaces
 * any held handle. Each request goes through send, which takes the lock, answers kNotOpen without
 * a handle and maps the driver's status to the caller's success code or kFailed.
 */
#include "driverlink/XmosDevice.h"

#include "driverlink/ControlPathFinder.h"
#include "protocol/ControlCodes.h"
#include "protocol/WireBuffer.h"

namespace headset::driverlink {

using protocol::NtStatus;

XmosDevice::~XmosDevice() { close(); }

bool XmosDevice::open() {
    std::lock_guard<std::mutex> lock(lock_);
    // The previous handle is closed first, so a failed lookup or open leaves the client closed
    // rather than on the old handle.
    closeLocked();
    ControlPathFinder::PathBuffer path;
    if (!ControlPathFinder::find(path)) return false;
    handle_ = platform::DeviceHandle::open(path, platform::IoMode::Synchronous);
    return handle_ != nullptr;
}

int XmosDevice::closeLocked() {
    if (!handle_) return 0;
    // The answer is 1 only when the handle's own close succeeded; the handle is dropped either
    // way.
    const bool closed = handle_->close();
    handle_.reset();
    return closed ? 1 : 0;
}

int XmosDevice::close() {
    std::lock_guard<std::mutex> lock(lock_);
    return closeLocked();
}

bool XmosDevice::isOpen() {
    std::lock_guard<std::mutex> lock(lock_);
    return handle_ != nullptr;
}

int XmosDevice::send(uint32_t controlCode, const void* request, uint32_t requestSize, void* response,
                     uint32_t responseSize, int success) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!handle_) return kNotOpen;
    const NtStatus status = handle_->control(controlCode, request, requestSize, response, responseSize);
    // success is kDeviceOk (0) for the device channel and kOk (1) for the control path.
    return protocol::isSuccess(status) ? success : kFailed;
}

int XmosDevice::deviceRequest(const void* request, uint32_t requestSize, void* response, uint32_t responseSize) {
    return send(protocol::IOCTL_DEVICE_CHANNEL, request, requestSize, response, responseSize, kDeviceOk);
}

int XmosDevice::controlRequest(const void* request, uint32_t requestSize, void* response, uint32_t responseSize) {
    return send(protocol::IOCTL_CONTROL, request, requestSize, response, responseSize, kOk);
}

int XmosDevice::rawControlTransfer(uint32_t function, uint32_t request, uint32_t value, uint32_t index,
                                   uint32_t length, uint8_t* data, uint32_t direction) {
    // isOpen releases the lock before send runs, so send checks again; a close in between still
    // yields kNotOpen.
    if (!isOpen()) return kNotOpen;
    if (!data) return kFailed; // nowhere to take the data stage from or to put the answer
    uint8_t block[kRawControlBufferBytes] = {};
    protocol::WireWriter w(block, sizeof block);
    w.word(0, static_cast<uint32_t>(protocol::ChannelCommand::CHANNEL_RAW_CONTROL));
    w.word(1, function);
    w.word(2, request);
    w.word(3, value);
    w.word(4, index);
    w.word(5, length);
    w.word(6, direction & 0xFF);
    // kMaxLength bytes are copied from data at offset kData, whatever length says, so data must
    // hold at least that much.
    w.bytes(protocol::raw_control::kData, data, protocol::raw_control::kMaxLength);
    // The response is written back over the caller's data buffer, up to kRawControlBufferBytes
    // (256) bytes.
    return send(protocol::IOCTL_DEVICE_CHANNEL, block, sizeof block, data, kRawControlBufferBytes, kDeviceOk);
}

} // namespace headset::driverlink
