/*
 * Implements the fixed mono delay: the constructor adopts the given History or makes a
 * power-of-two ring, processBlock writes each input sample into the ring and reads back the one
 * written `delay` samples earlier, and releaseResources silences the ring.
 */
#include "graph/AlignmentDelay.h"

#include <algorithm>

namespace headset::graph {

namespace {

int capacityFor(int delaySamples) {
    // The ring must hold more than the delay, rounded up to a power of two for masking: a delay of
    // 912 gives max(4096, 913) = 4096, and 5000 gives 5001, rounded to 8192.
    return juce::nextPowerOfTwo(juce::jmax(AlignmentDelay::kMinimumCapacity, delaySamples + 1));
}

} // namespace

AlignmentDelay::AlignmentDelay(int delaySamples, juce::String signal, std::shared_ptr<History> history)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("in", juce::AudioChannelSet::mono())
                               .withOutput("out", juce::AudioChannelSet::mono())),
      delay(juce::jmax(1, delaySamples)),
      signalName(std::move(signal)),
      past(history != nullptr && delay < history->capacity() ? std::move(history)
                                                             : std::make_shared<History>(capacityFor(delay))) {
    setLatencySamples(delay);
}

void AlignmentDelay::releaseResources() {
    std::fill(past->samples.begin(), past->samples.end(), 0.0f);
}

void AlignmentDelay::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (buffer.getNumChannels() < 1)
        return;
    auto* samples = buffer.getWritePointer(0);
    auto& ring = past->samples;
    const auto mask = ring.size() - 1; // a power of two
    const auto back = std::size_t(delay);
    auto next = past->next;
    for (int i = 0; i < buffer.getNumSamples(); ++i) {
        ring[next] = samples[i];
        // The read index wraps through unsigned arithmetic and the mask: with next 2, delay 912
        // and capacity 4096, it reads slot 3186.
        samples[i] = ring[(next - back) & mask];
        next = (next + 1) & mask;
    }
    past->next = next;
}

} // namespace headset::graph
