#pragma once
// A desktop window that shows one view of one graph node. The graph keeps
// the list of open windows and asks a factory for new ones; the workbench
// supplies the factory and the views, so this layer knows only what every
// such window has: its node (kept alive while the window exists) and its
// view type.
#include "graph/PluginWindowType.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace headset::graph {

class NodeWindow : public juce::DocumentWindow {
public:
    NodeWindow(const juce::String& title, juce::Colour background, int buttons,
               juce::AudioProcessorGraph::Node::Ptr node, PluginWindowType type);
    // Deletes the content first, then lets go of the node.
    ~NodeWindow() override;

    juce::AudioProcessorGraph::NodeID nodeId() const { return node->nodeID; }
    PluginWindowType windowType() const { return type; }
    juce::AudioProcessorGraph::Node& getNode() const { return *node; }

protected:
    juce::AudioProcessorGraph::Node::Ptr node;
    const PluginWindowType type;
};

// Makes the window of `type` for `node`, or nullptr when the node has no
// such view. `openWindows` is the graph's list, which will own the window.
using NodeWindowFactory = std::function<std::unique_ptr<NodeWindow>(
    juce::AudioProcessorGraph::Node::Ptr node, PluginWindowType type, juce::OwnedArray<NodeWindow>& openWindows)>;

} // namespace headset::graph
