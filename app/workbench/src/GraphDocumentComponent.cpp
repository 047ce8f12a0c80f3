/*
 * Builds the workbench document and ties it to the audio device manager. The constructor makes the
 * plug-in graph, the hidden plug-in list, the window factory and the editor panel, then routes
 * every device block and MIDI input through the graph's player. The destructor undoes this in
 * reverse, so the audio thread stops using the graph before the graph is destroyed. The default
 * MIDI output is followed through the manager's change notifications.
 */
#include "workbench/GraphDocumentComponent.h"

#include "messages/MyMessage.h"
#include "workbench/PluginWindow.h"

namespace headset::workbench {

// False when there is no settings store or the key was never written.
bool GraphDocumentComponent::readDoublePrecision(const WorkbenchSetup& setup) {
    return setup.settings != nullptr && setup.settings->getBoolValue(kDoublePrecisionKey, false);
}

GraphDocumentComponent::GraphDocumentComponent(juce::AudioPluginFormatManager& formats,
                                               devicemanager::SpecialAudioMgr& m, juce::KnownPluginList& known,
                                               const WorkbenchSetup& setup)
    : manager(m), knownPlugins(known), graph(std::make_unique<graph::PluginGraph>(formats, setup.pluginDataFolder(), setup.key, setup.settings)), graphAudioPlayer(readDoublePrecision(setup)) {
    // The scanner is looked up in the setup's application folder, not beside the running
    // executable.
    pluginList = std::make_unique<pluginlist::MyPluginList>(knownPlugins, setup.pluginDataFolder(),
                                                            setup.applicationFolder.getChildFile("plugin-scanner"));
    // Added hidden: it takes part in the component tree while the editor panel fills the view.
    addChildComponent(*pluginList);
    graph->setWindowFactory(PluginWindow::factoryFor(graph->graph, setup.scalePluginWindow));
    updateMidiOutput();
    editorPanel = std::make_unique<GraphEditorPanel>(*graph, setup.effectFolder());
    addAndMakeVisible(*editorPanel);
    // The lock is set before the player gets the graph and the callback is registered, so the
    // graph can guard its changes against the very first block.
    graph->setAudioCallbackLock(&manager.getAudioCallbackLock());
    graphAudioPlayer.setProcessor(&graph->graph);
    keyboardState.addListener(&graphAudioPlayer.getMidiMessageCollector());

    // From here on every block the manager delivers passes through the graph.
    manager.addAudioCallback(&graphAudioPlayer);
    manager.addMidiInputDeviceCallback({}, &graphAudioPlayer.getMidiMessageCollector());
    manager.addChangeListener(editorPanel.get());
    manager.addChangeListener(this);
}

GraphDocumentComponent::~GraphDocumentComponent() {
    manager.removeChangeListener(this);
    if (playerMidiOutput != nullptr)
        playerMidiOutput->stopBackgroundThread();
    // Runs before the player's MIDI collector stops listening to the keyboard state.
    releaseGraph();
    keyboardState.removeListener(&graphAudioPlayer.getMidiMessageCollector());
    pluginList.reset();
}

void GraphDocumentComponent::releaseGraph() {
    // The device callbacks are removed before the panel and graph go, so no block or MIDI message
    // reaches a destroyed graph.
    manager.removeAudioCallback(&graphAudioPlayer);
    manager.removeMidiInputDeviceCallback({}, &graphAudioPlayer.getMidiMessageCollector());
    manager.removeChangeListener(editorPanel.get());
    editorPanel.reset();
    graphAudioPlayer.setProcessor(nullptr);
    graph.reset();
}

void GraphDocumentComponent::handleMessage(const juce::Message& message) {
    // The panel is gone after releaseGraph, so the message is forwarded only while one exists.
    if (const auto* m = dynamic_cast<const MyMessage*>(&message); m != nullptr && m->code == MyMessage::Code::EffectChosen && editorPanel)
        MyMessage::post(editorPanel.get(), MyMessage::Code::EffectChosen, m->text);
}

void GraphDocumentComponent::changeListenerCallback(juce::ChangeBroadcaster*) {
    updateMidiOutput();
}

void GraphDocumentComponent::updateMidiOutput() {
    // The player's output is replaced only when the manager's default output pointer changes.
    if (auto* output = manager.getDefaultMidiOutput(); output != playerMidiOutput) {
        playerMidiOutput = output;
        graphAudioPlayer.setMidiOutput(output);
    }
}

void GraphDocumentComponent::resized() {
    if (editorPanel)
        editorPanel->setBounds(getLocalBounds());
}

} // namespace headset::workbench
