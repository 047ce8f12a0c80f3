#pragma once
// The workbench's document: the effect graph, the player that runs it and
// the editor panel. The player is registered with the audio device manager
// for the component's whole life, so every block the manager delivers
// passes through the graph (microphone on input 0, outputs 0-1 to the
// system's recording, 2-3 to the headphones before the playback stage).
//
// Destruction stops audio passing through the graph before the graph goes:
// the player leaves the manager's callbacks (hearing "device stopped" while
// a device is open), lets go of the graph, then the graph is deleted.
#include "devicemanager/ApplicationAudioMgr.h"
#include "graph/PluginGraph.h"
#include "pluginlist/MyPluginList.h"
#include "workbench/GraphEditorPanel.h"
#include "workbench/WorkbenchSetup.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace headset::workbench {

class GraphDocumentComponent final : public juce::Component,
                                     public juce::DragAndDropTarget,
                                     public juce::DragAndDropContainer,
                                     public juce::ChangeListener,
                                     public juce::MessageListener {
public:
    static constexpr const char* kDoublePrecisionKey = "doublePrecisionProcessing";

    GraphDocumentComponent(juce::AudioPluginFormatManager& formats, devicemanager::SpecialAudioMgr& manager,
                           juce::KnownPluginList& knownPlugins, const WorkbenchSetup& setup);
    ~GraphDocumentComponent() override;

    // EffectChosen goes on to the editor panel's listener; other codes are ignored.
    void handleMessage(const juce::Message& message) override;
    // The manager's changes: follow its default MIDI output.
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    graph::PluginGraph& getGraph() { return *graph; }
    GraphEditorPanel& getEditorPanel() { return *editorPanel; }
    juce::AudioProcessorPlayer& getPlayer() { return graphAudioPlayer; }
    juce::KnownPluginList& getKnownPlugins() { return knownPlugins; }
    pluginlist::MyPluginList& getPluginList() { return *pluginList; }

    void resized() override;
    bool isInterestedInDragSource(const SourceDetails&) override { return false; }
    void itemDropped(const SourceDetails&) override {}

private:
    static bool readDoublePrecision(const WorkbenchSetup& setup);
    void updateMidiOutput();
    void releaseGraph();

    devicemanager::SpecialAudioMgr& manager;
    juce::KnownPluginList& knownPlugins;
    std::unique_ptr<graph::PluginGraph> graph;
    juce::AudioProcessorPlayer graphAudioPlayer;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<GraphEditorPanel> editorPanel;
    std::unique_ptr<pluginlist::MyPluginList> pluginList;
    juce::MidiOutput* playerMidiOutput = nullptr; // the manager's, as last given to the player
};

} // namespace headset::workbench
