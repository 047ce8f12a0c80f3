#include "core/LinkRequestHandler.h"

#include "core/DeviceContext.h"
#include "protocol/ControlCodes.h"

namespace headset::driver {

using protocol::LinkCommand;
using protocol::NtStatus;

namespace {

// The token a LINK_WATCH was parked with (its input stays with the request
// until it completes).
uint32_t watchedToken(const kernel::IoRequest& request) { return request.input().wordOr(1, 0); }

void cancelWatch(kernel::IoRequest& request, void* context) {
    // The application went away (handle closed, thread or process ended, or
    // an explicit cancel): its link closes and the driver returns to plain
    // headset routing. A link that another client opened after this one
    // closed stays open.
    static_cast<DeviceContext*>(context)->link.closeLinkHeldBy(watchedToken(request));
    request.complete(NtStatus::Cancelled);
}

NtStatus open(DeviceContext& device, kernel::IoRequest& request) {
    if (request.outputLength() < protocol::kLinkOpenMinOutput) return NtStatus::BufferTooSmall;
    uint64_t handle = 0;
    request.input().u64(8, handle);
    std::shared_ptr<kernel::SignalTarget> event;
    if (handle != 0) {
        // A handle that does not name an event the caller may signal is
        // refused before anything changes.
        event = request.caller() ? request.caller()->referenceEvent(handle) : nullptr;
        if (!event) return NtStatus::InvalidHandle;
    }
    LinkService::OpenResult opened{};
    if (!device.link.open(std::move(event), opened)) return NtStatus::Unsuccessful;
    auto out = request.output();
    out.word(0, opened.token);
    out.word(1, static_cast<uint32_t>(opened.rate));
    out.word(2, 16);
    out.word(3, protocol::kFrameChannels);
    out.word(4, static_cast<uint32_t>(opened.asioBuffer));
    return NtStatus::Success;
}

NtStatus read(DeviceContext& device, kernel::IoRequest& request) {
    if (request.outputLength() < protocol::kLinkReadMinOutput) return NtStatus::BufferTooSmall;
    auto out = request.output();
    const size_t n = device.link.read(out.data() + 4, protocol::kLinkReadMaxBytes);
    out.word(0, static_cast<uint32_t>(n));
    request.setInformation(4 + n);
    return NtStatus::Success;
}

NtStatus write(DeviceContext& device, kernel::IoRequest& request) {
    const auto in = request.input();
    const uint32_t count = in.wordOr(2, 0);
    if (count > protocol::kLinkWriteMaxBytes) return NtStatus::InvalidParameter;
    if (!in.has(protocol::kLinkWriteHeaderBytes, count)) return NtStatus::BufferTooSmall;
    // Data that do not fit under the playback limit are dropped; the write
    // still succeeds.
    device.link.write(in.data() + protocol::kLinkWriteHeaderBytes, count);
    return NtStatus::Success;
}

NtStatus watch(DeviceContext& device, kernel::IoRequest& request) {
    request.markPending();
    if (!request.setCancelRoutine(cancelWatch, &device)) {
        // Cancelled before it could be parked: same outcome as a cancel.
        device.link.closeLinkHeldBy(watchedToken(request));
        return NtStatus::Cancelled;
    }
    return NtStatus::Pending;
}

} // namespace

NtStatus handleLinkRequest(DeviceContext& device, kernel::IoRequest& request) {
    if (request.inputLength() < protocol::kLinkMinInput) return NtStatus::BufferTooSmall;
    const auto in = request.input();
    const uint32_t command = in.wordOr(0, 0);
    if (command == static_cast<uint32_t>(LinkCommand::LINK_OPEN)) return open(device, request);
    if (command < static_cast<uint32_t>(LinkCommand::LINK_CLOSE) || command > static_cast<uint32_t>(LinkCommand::LINK_STOP))
        return NtStatus::Success; // unknown commands do nothing, token unchecked

    if (!device.link.tokenMatches(in.wordOr(1, 0))) return NtStatus::Unsuccessful;
    switch (static_cast<LinkCommand>(command)) {
        case LinkCommand::LINK_CLOSE: device.link.closeLink(); return NtStatus::Success;
        case LinkCommand::LINK_READ: return read(device, request);
        case LinkCommand::LINK_WRITE: return write(device, request);
        case LinkCommand::LINK_WATCH: return watch(device, request);
        case LinkCommand::LINK_START: device.link.start(); return NtStatus::Success;
        case LinkCommand::LINK_STOP: device.link.stop(); return NtStatus::Success;
        default: return NtStatus::Success;
    }
}

} // namespace headset::driver
