#pragma once
// The effects page. It is never brought to the front, yet the application
// relies on it for the whole run:
//
// - it owns the workbench (the processing graph, its player inside the audio
//   device manager's callback, the graph loader) and the effect list, so the
//   graph exists from start-up to shutdown;
// - it is the relay of the chosen effect: MyMessage EffectChosen with an effect
//   name (from the microphone page through the right-hand panel, or from
//   the effect list) is shown on the current-effect label and posted on to
//   the workbench, which loads "effect/<name>.efx" into the graph (a missing
//   file leaves the graph as it was). Code 45 (from the workbench) only sets
//   the label. Construction posts "default" first, so the graph starts from
//   default.efx before any choice is restored;
// - refreshFromDevice reads the driver's mixer state and copies its
//   playback-stage switch (switchProcessMusic) into the manager's
//   playbackStageEnabled; the other words go to the page's own controls.
//
// Its level bars follow the manager's input and output levels every 50 ms
// while the page shows; while it is hidden the manager does not measure
// them. Message thread only.
#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "devicemanager/ApplicationAudioMgr.h"
#include "driverlink/MyDevice.h"
#include "panels/effect_list.h"
#include "protocol/RequestLayouts.h"
#include "vst/LevelBar.h"
#include "workbench/MainHostWindow.h"

namespace headset::vst {

class VstPanel : public juce::Component, public juce::MessageListener, private juce::Timer {
public:
    static constexpr int kLevelIntervalMs = 50;
    // While the bars are not on screen (the window hidden, another page
    // shown) the timer only looks once a second whether they are.
    static constexpr int kHiddenIntervalMs = 1000;

    // The running application's workbench: its data folder (effects, plug-ins,
    // the effect key), the settings store, and the stored rule for scaling
    // plug-in windows.
    static workbench::WorkbenchSetup applicationSetup();

    VstPanel(driverlink::MyDevice& device, devicemanager::SpecialAudioMgr& audio,
             workbench::WorkbenchSetup setup = applicationSetup());
    ~VstPanel() override;

    // Reads the driver's mixer state when the device client is open. On a
    // reply: playbackStageEnabled = (switchProcessMusic != 0), and the other
    // words are shown. False (nothing changed) when closed or refused.
    bool refreshFromDevice();

    void handleMessage(const juce::Message& message) override;

    workbench::MainHostWindow& workbenchWindow() { return *workbenchComponent; }
    panels::effect_list& effectList() { return *effects; }
    juce::String currentEffectText() const { return currentEffect.getText(); }
    const LevelBar& inputLevel() const { return levelBars[0]; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void showMixerState(const protocol::MixerState& state);

    driverlink::MyDevice& device;
    devicemanager::SpecialAudioMgr& audio;

    juce::Label currentEffect;
    // The driver's switches (monitor, dodge) and levels (channels 1 to 5) as
    // last read; shown only, never sent.
    std::array<juce::ToggleButton, 2> driverSwitches;
    std::array<juce::Slider, 5> driverLevels;
    std::array<LevelBar, 2> levelBars; // input, output
    // Held only while the page shows: a held meter makes the manager measure
    // every block.
    juce::AudioDeviceManager::LevelMeter::Ptr inputMeter, outputMeter;

    std::unique_ptr<panels::effect_list> effects;
    std::unique_ptr<workbench::MainHostWindow> workbenchComponent;
};

} // namespace headset::vst
