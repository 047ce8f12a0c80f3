#pragma once
// The "IO" view of a plug-in window: the plug-in's buses per direction,
// each with its name, channel layout and enabled state, and buttons to add
// or remove buses. While the view is open the plug-in is suspended and its
// resources released (under the graph's callback lock, the lock the player
// renders under); closing it prepares the plug-in and the graph again at
// the graph's rate and block size and resumes both. A change of buses
// removes the node's connections, which no longer fit.
#include "workbench/NumberedBoxes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace headset::workbench {

class IOConfigurationWindow final : public juce::AudioProcessorEditor {
public:
    IOConfigurationWindow(juce::AudioProcessor& processor, juce::AudioProcessorGraph& graph);
    ~IOConfigurationWindow() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    class InputOutputConfig;
    InputOutputConfig* section(bool isInput) const { return (isInput ? inConfig : outConfig).get(); }

private:
    void update(); // after a change of buses: the node loses its connections
    juce::AudioProcessorGraph::Node* nodeOfProcessor() const;

    juce::AudioProcessor& processor;
    juce::AudioProcessorGraph& graph;
    juce::Label title;
    std::unique_ptr<InputOutputConfig> inConfig, outConfig;
};

class IOConfigurationWindow::InputOutputConfig final : public juce::Component,
                                                       private juce::ComboBox::Listener,
                                                       private juce::Button::Listener,
                                                       private NumberedBoxes::Listener {
public:
    InputOutputConfig(IOConfigurationWindow& owner, bool isInput);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void updateBusButtons();
    void updateBusLayout();
    int currentBusIndex() const { return currentBus; }

    juce::ComboBox layouts;
    juce::ToggleButton enabledToggle{"Enabled"};
    NumberedBoxes busButtons;

private:
    juce::AudioProcessor::Bus* currentBusPointer() const;
    InputOutputConfig* other() const { return owner.section(!isInput); }
    void comboBoxChanged(juce::ComboBox*) override;
    void buttonClicked(juce::Button*) override {}
    void buttonStateChanged(juce::Button*) override;
    void addColumn() override;
    void removeColumn() override;
    void columnSelected(int columnId) override;

    IOConfigurationWindow& owner;
    const bool isInput;
    int currentBus = 0;
    juce::Label ioTitle, name, nameLabel{"nameLabel", "Bus Name:"}, layoutLabel{"layoutLabel", "Channel Layout:"};
};

} // namespace headset::workbench
