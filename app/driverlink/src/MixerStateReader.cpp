/*
 * Fetches the mixer state with a GET_MIXER_STATE control request and decodes the reply. Nothing is
 * returned when the device is closed, the request answers negative or the reply fails to decode.
 */
#include "driverlink/MixerStateReader.h"

#include <array>

namespace headset::driverlink {

std::optional<protocol::MixerState> readMixerState(MyDevice& device) {
    if (!device.isOpen()) return std::nullopt;
    const auto request = protocol::makeGet(protocol::GetCommand::GET_MIXER_STATE);
    // The reply starts zeroed, so bytes the driver did not write decode as zero.
    std::array<uint8_t, protocol::kApplicationRequestBytes> reply{};
    if (device.controlRequest(request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                              static_cast<uint32_t>(reply.size())) < 0)
        return std::nullopt;
    protocol::MixerState state;
    if (!state.decode(protocol::WireReader(reply.data(), reply.size()))) return std::nullopt;
    return state;
}

} // namespace headset::driverlink
