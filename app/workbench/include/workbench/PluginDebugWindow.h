#pragma once
// The "Debug" view of a plug-in window: a log of the processor's parameter
// changes and gestures. Notifications may come from any thread (the audio
// thread included): they only append to the pending entries under a lock
// and ask for an update; the message thread moves them into the log, which
// keeps the latest lines (past 400 lines it drops the oldest down to 300).
#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::workbench {

class PluginDebugWindow final : public juce::AudioProcessorEditor,
                                private juce::AudioProcessorParameter::Listener,
                                private juce::ListBoxModel,
                                private juce::AsyncUpdater {
public:
    static constexpr int kTrimAbove = 400;
    static constexpr int kTrimTo = 300;

    explicit PluginDebugWindow(juce::AudioProcessor& processor);
    ~PluginDebugWindow() override;

    void resized() override;

    const juce::StringArray& lines() const { return log; }
    // Moves the pending entries into the log now (the asynchronous update).
    void flush() { handleUpdateNowIfNeeded(); }
    // An entry as notifications make it.
    void addEntry(int parameterIndex, const juce::String& action, const juce::String& valueText);

private:
    void parameterValueChanged(int index, float value) override;
    void parameterGestureChanged(int index, bool starting) override;
    int getNumRows() override { return log.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessor& processor;
    juce::ListBox list{"Log", this};
    juce::StringArray log;     // message thread
    juce::StringArray pending; // guarded by pendingLock
    juce::CriticalSection pendingLock;
};

} // namespace headset::workbench
