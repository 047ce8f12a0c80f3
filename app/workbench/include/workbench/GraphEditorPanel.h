#pragma once
// The graph editor's panel. Its drawing is a plain list of the graph's
// nodes; what matters at run time is its message listener, the end of the
// effect relay: MyMessage EffectChosen with an effect name N loads the effect
// file "effect/" N ".efx" beside the executable into the graph (N may name
// a category folder with "/"). A name without a file, or naming a folder,
// changes nothing; a file that fails to load leaves the graph as it was.
// Names that would leave the effect folder ("..", an absolute path) are
// refused the same way.
#include "graph/PluginGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::workbench {

class GraphEditorPanel final : public juce::Component,
                               public juce::ChangeListener,
                               public juce::MessageListener {
public:
    GraphEditorPanel(graph::PluginGraph& graph, juce::File effectFolder);
    ~GraphEditorPanel() override;

    void handleMessage(const juce::Message& message) override;

    // The effect's file, or a default File when the name is refused.
    static juce::File effectFile(const juce::File& effectFolder, const juce::String& name);
    // True when a file was found and loaded into the graph.
    bool loadEffect(const juce::String& name);
    // The names loaded so far, oldest first.
    const juce::StringArray& loadedEffects() const { return loaded; }

    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { repaint(); }

private:
    graph::PluginGraph& graph;
    const juce::File effectFolder;
    juce::StringArray loaded;
};

} // namespace headset::workbench
