/*
 * Shows the nodes of a plug-in graph and loads named effects into it. An EffectChosen message
 * carries the effect's name; loadEffect turns it into a ".efx" file inside the effect folder and
 * has the graph load it. The panel registers as a change listener on the graph for its whole
 * lifetime.
 */
#include "workbench/GraphEditorPanel.h"

#include "graph/PathAlignment.h"
#include "messages/MyMessage.h"

namespace headset::workbench {

GraphEditorPanel::GraphEditorPanel(graph::PluginGraph& g, juce::File folder) : graph(g), effectFolder(std::move(folder)) {
    graph.addChangeListener(this);
}

GraphEditorPanel::~GraphEditorPanel() {
    graph.removeChangeListener(this);
}

void GraphEditorPanel::handleMessage(const juce::Message& message) {
    if (const auto* m = dynamic_cast<const MyMessage*>(&message); m != nullptr && m->code == MyMessage::Code::EffectChosen)
        loadEffect(m->text);
}

// Keeps the name inside the folder: "rock/live" gives folder/rock/live.efx, while "", "/x", "a\\b"
// or "../x" give an empty File.
juce::File GraphEditorPanel::effectFile(const juce::File& folder, const juce::String& name) {
    if (name.isEmpty() || name.startsWithChar('/') || name.containsChar('\\') || name.containsChar(0))
        return {};
    for (const auto& part : juce::StringArray::fromTokens(name, "/", {}))
        if (part == ".." || part == ".")
            return {};
    return folder.getChildFile(name + ".efx");
}

bool GraphEditorPanel::loadEffect(const juce::String& name) {
    const auto file = effectFile(effectFolder, name);
    // A rejected name or a missing file fails quietly, without logging.
    if (file == juce::File() || !file.existsAsFile())
        return false;
    // The document's own load: on success it names the file and puts it
    // first among the recently opened ones; a failure shows no message.
    const auto result = graph.loadFrom(file, false, false);
    // Failures are only logged; the panel shows nothing.
    if (result.failed()) {
        juce::Logger::writeToLog("effect " + name + ": " + result.getErrorMessage());
        return false;
    }
    loaded.add(name);
    repaint();
    return true;
}

void GraphEditorPanel::paint(juce::Graphics& g) {
    g.fillAll(juce::Colours::darkgrey);
    g.setColour(juce::Colours::white);
    // Rows are 20 pixels apart from y = 4 and 18 high, so the third listed node is drawn at y =
    // 44.
    int y = 4;
    for (auto* node : graph.graph.getNodes()) {
        if (graph::PathAlignment::isAlignmentNode(*node))
            continue; // the graph's, not the effect's
        g.drawText(juce::String(node->nodeID.uid) + "  " + node->getProcessor()->getName(), 4, y, getWidth() - 8, 18,
                   juce::Justification::centredLeft);
        y += 20;
    }
}

} // namespace headset::workbench
