#pragma once
// One datagram from a client, checked and split into its header and input
// bytes. Nothing here touches the driver: it is the part of the host that
// sees raw bytes from other processes, so it is kept apart (and fuzzed).
#include <cstddef>
#include <cstdint>

#include "protocol/HostWire.h"
#include "protocol/PinWire.h"

namespace headset::host {

// Which socket a datagram came in on decides which messages it may carry.
enum class SocketKind {
    ControlFilter, // "xmosctl": device control
    MainFilter,    // device control and the streaming-pin messages
    HostControl,   // the host's plug-and-play test control
};

struct HostMessage {
    protocol::host::RequestHeader header;
    const uint8_t* input = nullptr; // points into the datagram
    size_t inputLength = 0;

    uint16_t type() const { return header.type; }
    uint64_t id() const { return header.id; }
    // False when the client asked for no completion (it waits for nothing).
    bool wantsCompletion() const { return (header.flags & protocol::host::kRequestNoCompletion) == 0; }
};

// The link's exchange commands (LINK_READ, LINK_WRITE, LINK_START,
// LINK_STOP): they never wait for the device, so the host runs them on its
// dispatching thread instead of a worker.
bool isLinkExchange(const HostMessage& message);

// Null when the datagram is a well-formed message for this socket; else the
// reason it is malformed (the connection that sent it is closed).
const char* parseHostMessage(const uint8_t* data, size_t size, SocketKind socket, HostMessage& out);

} // namespace headset::host
