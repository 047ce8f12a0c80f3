/*
 * Serves IOCTL_DEVICE_CHANNEL requests by the command in input word 0. It performs raw control
 * transfers to the device, copies the routing matrix in either direction, and gives fixed answers
 * for the interrupt-pipe, no-op and pipes-present commands. The matrix is shared through
 * device.matrixLock. Both matrix handlers encode or decode a local copy, so the lock covers only
 * the copy itself.
 */
#include "core/DeviceChannelHandler.h"

#include <algorithm>
#include <cstring>

#include "core/DeviceContext.h"
#include "core/UsbFunctionCodes.h"
#include "kernel/ExecutionLevel.h"
#include "protocol/ControlCodes.h"

namespace headset::driver {

using protocol::ChannelCommand;
using protocol::NtStatus;
namespace raw = headset::protocol::raw_control;

namespace {

constexpr uint32_t kRawControlTimeoutMs = 5000;

NtStatus rawControl(DeviceContext& device, kernel::IoRequest& request) {
    // The control transfer waits for the device, so it is refused at dispatch level or above,
    // where the thread may not wait.
    if (kernel::currentExecutionLevel() >= kernel::ExecutionLevel::Dispatch) return NtStatus::AccessDenied;
    if (request.inputLength() < protocol::kChannelRawControlMinInput) return NtStatus::BufferTooSmall;
    const auto in = request.input();
    uint8_t function = 0, bRequest = 0, direction = 0;
    uint16_t wValue = 0, wIndex = 0;
    uint32_t length = 0;
    in.u8(raw::kFunction, function);
    in.u8(raw::kRequest, bRequest);
    in.u16(raw::kValue, wValue);
    in.u16(raw::kIndex, wIndex);
    in.u32(raw::kLength, length);
    in.u8(raw::kDirection, direction);
    const bool deviceToHost = direction != 0;

    // The length is bounded before use because it sizes both the stack buffer and setup.length.
    // For a read, the caller's output buffer must also hold that many bytes.
    if (length > raw::kMaxLength) return NtStatus::InvalidParameter;
    if (deviceToHost && request.outputLength() < length) return NtStatus::BufferTooSmall;
    kernel::UsbSetupPacket setup;
    if (!requestTypeForFunction(function, deviceToHost, setup.requestType)) return NtStatus::InvalidParameter;
    setup.request = bRequest;
    setup.value = wValue;
    setup.index = wIndex;
    setup.length = static_cast<uint16_t>(length);

    uint8_t data[raw::kMaxLength] = {};
    // For a write, the payload comes from raw::kData in the input; for a read, the buffer starts
    // zeroed.
    if (!deviceToHost) in.bytes(raw::kData, data, length);
    uint32_t received = 0;
    const NtStatus status = device.requests().control(setup, data, kRawControlTimeoutMs, &received);
    // Only the bytes received are copied back, capped at the requested length. The transfer status
    // is returned even when some data arrived.
    if (deviceToHost && received > 0) request.output().bytes(0, data, std::min<uint32_t>(received, length));
    return status;
}

NtStatus getMatrix(DeviceContext& device, kernel::IoRequest& request) {
    if (request.outputLength() < protocol::kChannelGetMatrixMinOutput) return NtStatus::BufferTooSmall;
    protocol::RoutingMatrix copy;
    {
        kernel::SpinLockGuard guard(device.matrixLock);
        copy = device.matrix;
    }
    auto out = request.output();
    copy.encode(out, 0);
    return NtStatus::Success;
}

NtStatus setMatrix(DeviceContext& device, kernel::IoRequest& request) {
    if (request.inputLength() < protocol::kChannelSetMatrixMinInput) return NtStatus::BufferTooSmall;
    protocol::RoutingMatrix incoming;
    // The matrix starts at byte 4 of the input, after the command word.
    incoming.decode(request.input(), 4);
    kernel::SpinLockGuard guard(device.matrixLock);
    device.matrix = incoming;
    return NtStatus::Success;
}

} // namespace

// The input minimum is checked here; each command then checks its own output minimum before
// answering.
NtStatus handleDeviceChannelRequest(DeviceContext& device, kernel::IoRequest& request) {
    if (request.inputLength() < protocol::kChannelMinInput) return NtStatus::BufferTooSmall;
    switch (static_cast<ChannelCommand>(request.input().wordOr(0, 0))) {
        case ChannelCommand::CHANNEL_INT_READ:
            if (request.outputLength() < protocol::kChannelIntReadMinOutput) return NtStatus::BufferTooSmall;
            return NtStatus::InsufficientResources; // interrupt pipes are never configured
        case ChannelCommand::CHANNEL_INT_WRITE:
            if (request.outputLength() < protocol::kChannelIntWriteMinOutput) return NtStatus::BufferTooSmall;
            return NtStatus::InsufficientResources;
        case ChannelCommand::CHANNEL_NOP_23:
        case ChannelCommand::CHANNEL_NOP_24: return NtStatus::Success;
        case ChannelCommand::CHANNEL_PIPES_PRESENT:
            if (request.outputLength() < protocol::kChannelPipesPresentMinOutput) return NtStatus::BufferTooSmall;
            // The first output word is set to 0.
            request.output().word(0, 0);
            return NtStatus::Success;
        case ChannelCommand::CHANNEL_RAW_CONTROL: return rawControl(device, request);
        case ChannelCommand::CHANNEL_GET_MATRIX: return getMatrix(device, request);
        case ChannelCommand::CHANNEL_SET_MATRIX: return setMatrix(device, request);
    }
    // Command values outside the enum fall through the switch to here.
    return NtStatus::Unsuccessful;
}

} // namespace headset::driver
