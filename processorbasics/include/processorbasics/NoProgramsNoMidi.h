#pragma once
// The answers a processor of ours gives when it takes no MIDI, has no tail
// and offers a single unnamed program: written once here, mixed in over the
// JUCE class the processor derives from,
//
//   class SurroundPlugin : public processorbasics::NoProgramsNoMidi<juce::AudioProcessor> { ... };
//
// and overridden one by one where a processor differs (a reverb's tail, a
// plug-in's presets). Header-only: the user brings its own JUCE flavour.
#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::processorbasics {

template <typename Processor>
class NoProgramsNoMidi : public Processor {
public:
    using Processor::Processor;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
};

} // namespace headset::processorbasics
