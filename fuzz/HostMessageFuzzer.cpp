// Feeds arbitrary datagrams to the host's message parser, as a client on
// each kind of socket could send them. A datagram the parser accepts must
// be self-consistent: its input lies inside the datagram and its lengths
// fit the completion that will answer it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/HostMessage.h"

using namespace headset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (host::SocketKind kind :
         {host::SocketKind::ControlFilter, host::SocketKind::MainFilter, host::SocketKind::HostControl}) {
        host::HostMessage m;
        if (host::parseHostMessage(data, size, kind, m) != nullptr) continue;
        if (m.inputLength != size - protocol::host::RequestHeader::kBytes) std::abort();
        if (m.inputLength && (m.input < data || m.input + m.inputLength > data + size)) std::abort();
        if (m.header.outputLength + protocol::host::CompletionHeader::kBytes > protocol::host::kMaxDatagram)
            std::abort();
        // Touch every input byte the host would copy.
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < m.inputLength; ++i) sink = sink ^ m.input[i];
    }
    return 0;
}
