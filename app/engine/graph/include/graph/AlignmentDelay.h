#pragma once
// A delay node the graph puts where a path meets a longer one (a dry voice
// beside the voice changer), so that both arrive together. It delays one
// channel by a fixed number of samples and reports that as its latency, so
// the framework's graph, seeing the paths already aligned, adds no delay of
// its own.
//
// Its samples live in a History that a later delay node may take over:
// when an effect is switched, the new effect's delay node on the same
// signal continues the old one's history, so the delayed path plays on
// across the hand-over instead of restarting empty. Only one of the two
// nodes runs at a time (the old rendering until the hand-over, the new one
// after it), both on the audio thread.
//
// Threads: made, prepared and destroyed on the message thread; processBlock
// on the audio thread, which neither allocates nor locks.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace headset::graph {

class AlignmentDelay final : public juce::AudioProcessor {
public:
    // The past of one signal: a ring of samples and where the next goes.
    struct History {
        explicit History(int capacity) : samples(std::size_t(capacity), 0.0f) {} // a power of two
        int capacity() const { return int(samples.size()); }
        std::vector<float> samples; // the audio thread's only
        std::size_t next = 0;       // the audio thread's only
    };

    // A ring holds at least this many samples (85 ms at 48 kHz), so a
    // delay that grows a little can keep it.
    static constexpr int kMinimumCapacity = 4096;

    // Delays by `delaySamples` (at least 1); `signal` names what the node
    // delays, for a later node to find this one's history. Continues
    // `history` when given (it must hold more than `delaySamples`), else
    // starts from silence.
    AlignmentDelay(int delaySamples, juce::String signal, std::shared_ptr<History> history = nullptr);

    int delaySamples() const { return delay; }
    const juce::String& signal() const { return signalName; }
    const std::shared_ptr<History>& history() const { return past; }
    // Whether this node's history can be continued with a delay of `samples`.
    bool canLendHistoryFor(int samples) const { return samples < past->capacity(); }

    const juce::String getName() const override { return "path alignment"; }
    // Preparing keeps the history: a new node is prepared while the node
    // whose history it continues still plays.
    void prepareToPlay(double, int) override {}
    // The graph stops (the device stopped, a new rate or block size): what
    // the history holds is from before the pause, and none of it may come
    // out when the graph plays again.
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    const int delay;
    const juce::String signalName;
    const std::shared_ptr<History> past;

    JUCE_DECLARE_NON_COPYABLE(AlignmentDelay)
};

} // namespace headset::graph
