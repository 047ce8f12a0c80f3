#pragma once
// Messages beyond device control on the host's sockets: the streaming-pin
// endpoint served on the main filter's socket, and the host's own test
// control socket. Both use the RequestHeader / CompletionHeader framing of
// HostWire.h; the header's `type` selects the message and `controlCode`
// carries its one argument.
//
// Streaming pins (main filter socket only; one pin per connection):
//   PinOpen      controlCode = pin id (PinId in Pins.h); input = the data
//                format the client wants (KSDATAFORMAT + WAVEFORMATEX or
//                WAVEFORMATEXTENSIBLE). Completes with the status of the
//                open; STATUS_NO_MATCH when the pin cannot stream that
//                format. Whenever the pin exists and outputLength allows,
//                the output holds the pin's own format (kFormatBytes), so a
//                refused client can say which format is accepted.
//   PinSetState  controlCode = state (PinState in Pins.h);
//                output: the pin's byte position, u64, when outputLength >= 8.
//   PinSubmit    one frame. Render: input = whole 16-bit stereo frames.
//                Capture: no input; outputLength = bytes of room offered.
//                The completion comes when the pin ejects the frame, paced
//                by the headset's clock: render output = u32 bytes consumed;
//                capture output = the bytes recorded. A frame still queued
//                when the pin stops or closes comes back with what it got.
//   PinClose     closes the pin; frames still queued complete first.
// Closing the connection closes its pin. Cancel does not apply to frames:
// the pin owns them until it ejects them.
//
// Host control ("hostctl.sock" in the publish folder; the test rig's
// plug-and-play): HostControl with controlCode = HostControlCommand;
// completes with STATUS_SUCCESS or the reason it could not.
#include <cstddef>
#include <cstdint>

#include "protocol/HostWire.h"

namespace headset::protocol::host {

enum class PinMessage : uint16_t {
    PinOpen = 16,
    PinSetState = 17,
    PinSubmit = 18,
    PinClose = 19,
};

// KSDATAFORMAT (64 bytes) + WAVEFORMATEXTENSIBLE (40 bytes).
constexpr size_t kPinFormatBytes = 104;
// Largest frame a client may submit or ask for: 100 ms at 96 kHz stereo.
constexpr uint32_t kMaxPinFrameBytes = 38400;
// Frames a client may keep queued on its pin.
constexpr uint32_t kMaxPinFramesInFlight = 16;

constexpr const char* kHostControlSocket = "hostctl.sock";
constexpr uint16_t kHostControlMessage = 32;

enum class HostControlCommand : uint32_t {
    Unplug = 1, // surprise removal of the software headset
    Replug = 2, // a new headset of the same model, plugged in
};

} // namespace headset::protocol::host
