/*
 * Lets a built-in juce::AudioProcessor take a node's place in a plug-in graph. The wrapper owns
 * its inner processor, copies its bus shape once at construction and listens to it, so only
 * latency is kept in step afterwards; nearly everything else is a one-line forward, and bus layout
 * checks defer to the inner processor.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace headset::internalformat {

// A built-in processor dressed as a plug-in instance of the "Internal"
// format. It mirrors the inner processor's buses, layout and latency, and
// hands every call the inner processor can answer straight to it.
class InternalPlugin final : public juce::AudioPluginInstance, private juce::AudioProcessorListener {
public:
    explicit InternalPlugin(std::unique_ptr<juce::AudioProcessor> inner);
    ~InternalPlugin() override;

    // Lets callers such as SharedComponentSettings look through the wrapper; the reference is
    // valid as long as the wrapper lives.
    juce::AudioProcessor& getInner() const { return *inner; }

    void fillInPluginDescription(juce::PluginDescription& description) const override;

    const juce::String getName() const override { return inner->getName(); }
    juce::StringArray getAlternateDisplayNames() const override { return inner->getAlternateDisplayNames(); }
    double getTailLengthSeconds() const override { return inner->getTailLengthSeconds(); }
    bool acceptsMidi() const override { return inner->acceptsMidi(); }
    bool producesMidi() const override { return inner->producesMidi(); }
    juce::AudioProcessorEditor* createEditor() override { return inner->createEditor(); }
    bool hasEditor() const override { return inner->hasEditor(); }
    int getNumPrograms() override { return inner->getNumPrograms(); }
    int getCurrentProgram() override { return inner->getCurrentProgram(); }
    void setCurrentProgram(int index) override { inner->setCurrentProgram(index); }
    const juce::String getProgramName(int index) override { return inner->getProgramName(index); }
    void changeProgramName(int index, const juce::String& name) override { inner->changeProgramName(index, name); }
    // State passes through unchanged, so a stored STATE blob is in the inner processor's own
    // format.
    void getStateInformation(juce::MemoryBlock& destination) override { inner->getStateInformation(destination); }
    void setStateInformation(const void* data, int size) override { inner->setStateInformation(data, size); }

    // Out of line: it also gives the inner processor the rate and block size and reads its latency
    // afterwards.
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override { inner->releaseResources(); }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override {
        inner->processBlock(buffer, midi);
    }
    // supportsDoublePrecisionProcessing below reports the inner processor's answer, and the graph
    // code only sets double precision on an instance that claims support.
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override {
        inner->processBlock(buffer, midi);
    }
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override {
        inner->processBlockBypassed(buffer, midi);
    }
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override {
        inner->processBlockBypassed(buffer, midi);
    }
    // The graph sets its clock before every block; the inner processor reads it.
    void setPlayHead(juce::AudioPlayHead* head) override {
        // The wrapper keeps its own copy as well, so asking the wrapper for its play head gives
        // the same clock the inner processor reads.
        juce::AudioPluginInstance::setPlayHead(head);
        inner->setPlayHead(head);
    }
    bool supportsDoublePrecisionProcessing() const override { return inner->supportsDoublePrecisionProcessing(); }
    void reset() override { inner->reset(); }
    // Only the notification is passed on; nothing here sets the inner processor's buses to match
    // the wrapper's.
    void numChannelsChanged() override { inner->numChannelsChanged(); }
    void numBusesChanged() override { inner->numBusesChanged(); }
    void processorLayoutsChanged() override { inner->processorLayoutsChanged(); }

    // Out of line: a layout must keep the inner processor's bus counts and pass the inner
    // processor's own check.
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    // Always true, so the constructor can grow or shrink the wrapper's buses to the inner counts;
    // isBusesLayoutSupported still refuses any layout whose counts differ.
    bool canAddBus(bool) const override { return true; }
    bool canRemoveBus(bool) const override { return true; }

private:
    // Parameter changes are ignored; only latency is mirrored, in audioProcessorChanged.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*,
                               const juce::AudioProcessorListener::ChangeDetails& details) override;

    // Owned for the wrapper's whole life; every member dereferences it, so it must never be null.
    std::unique_ptr<juce::AudioProcessor> inner;
};

} // namespace headset::internalformat
