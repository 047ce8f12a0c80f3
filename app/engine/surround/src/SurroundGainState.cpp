/*
 * Shared atomic gains that SurroundFoldDown reads with relaxed loads on the audio thread; the
 * channel gains start at zero until resetSurroundGains runs.
 */
#include "surround/SurroundGainState.h"

namespace headset::surround {

std::array<std::atomic<float>, kSpeakerChannels> surroundChannelGains{};
std::atomic<float> surroundOutputGain{kDefaultOutputGain};

void resetSurroundGains() {
    for (auto& g : surroundChannelGains) g.store(kDefaultChannelGain, std::memory_order_relaxed);
    surroundOutputGain.store(kDefaultOutputGain, std::memory_order_relaxed);
}

} // namespace headset::surround
