#pragma once
// The "Programs" view of a plug-in window: one row per program of the
// processor, named after it ("Unnamed" when the name is blank), 25 pixels
// each; 400 wide and 25 .. 400 high. The rows only show names.
#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::workbench {

class ProgramAudioProcessorEditor final : public juce::AudioProcessorEditor {
public:
    explicit ProgramAudioProcessorEditor(juce::AudioProcessor& processor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // One row: a property component named after a program; it listens to
    // the processor while it exists and does nothing when told of changes.
    class PropertyComp final : public juce::PropertyComponent, private juce::AudioProcessorListener {
    public:
        PropertyComp(const juce::String& name, juce::AudioProcessor& processor);
        ~PropertyComp() override;
        void refresh() override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}

    private:
        juce::AudioProcessor& owner;
    };

private:
    juce::PropertyPanel panel;
};

} // namespace headset::workbench
