/*
 * Checks a received datagram before anything acts on it and picks out link exchanges.
 * parseHostMessage returns null on success or a short reason, which the caller logs before closing
 * the connection; each message type is accepted only on the socket kinds named in its case.
 * isLinkExchange singles out the four link commands that HostServer runs on its dispatching thread
 * instead of a worker.
 */
#include "host/HostMessage.h"

#include "protocol/ControlCodes.h"

namespace headset::host {

using protocol::host::MessageType;
using protocol::host::PinMessage;
using protocol::host::RequestHeader;

const char* parseHostMessage(const uint8_t* data, size_t size, SocketKind socket, HostMessage& out) {
    if (!data || size < RequestHeader::kBytes) return "shorter than a request header";
    if (size > protocol::host::kMaxDatagram) return "longer than a datagram may be";
    RequestHeader h;
    if (!h.decode(data, size)) return "bad magic, version or length";
    // The completion of any request must fit in one datagram.
    if (h.outputLength > protocol::host::kMaxDatagram - protocol::host::CompletionHeader::kBytes)
        return "output length too large";

    // Both filter kinds take device control and cancel; only MainFilter takes pin messages, and
    // only HostControl takes host-control messages.
    const bool filter = socket == SocketKind::ControlFilter || socket == SocketKind::MainFilter;
    switch (h.type) {
        case static_cast<uint16_t>(MessageType::DeviceControl):
            if (!filter) return "device control on the host control socket";
            break;
        case static_cast<uint16_t>(MessageType::Cancel):
            if (!filter) return "cancel on the host control socket";
            if (h.inputLength != 0) return "cancel with input bytes";
            break;
        case static_cast<uint16_t>(PinMessage::PinOpen):
        case static_cast<uint16_t>(PinMessage::PinSetState):
        case static_cast<uint16_t>(PinMessage::PinSubmit):
        case static_cast<uint16_t>(PinMessage::PinClose):
            if (socket != SocketKind::MainFilter) return "pin message outside the main filter";
            break;
        case protocol::host::kHostControlMessage:
            if (socket != SocketKind::HostControl) return "host control on a filter socket";
            break;
        default:
            return "unknown message type";
    }
    out.header = h;
    // input points into the caller's receive buffer, so it stays valid only until the next
    // datagram is read into that buffer.
    out.input = h.inputLength ? data + RequestHeader::kBytes : nullptr;
    out.inputLength = h.inputLength;
    return nullptr;
}

bool isLinkExchange(const HostMessage& message) {
    if (message.type() != static_cast<uint16_t>(MessageType::DeviceControl) ||
        message.header.controlCode != protocol::IOCTL_ASIO_LINK)
        return false;
    const protocol::WireReader in(message.input, message.inputLength);
    // The command is the first word of the input; LINK_OPEN and every other command fall to
    // default and take the queued path.
    switch (static_cast<protocol::LinkCommand>(in.wordOr(0, 0))) {
        case protocol::LinkCommand::LINK_READ:
        case protocol::LinkCommand::LINK_WRITE:
        case protocol::LinkCommand::LINK_START:
        case protocol::LinkCommand::LINK_STOP:
            return true;
        default:
            return false;
    }
}

} // namespace headset::host
