/*
 * A document window tied to one graph node and window type, holding a reference to the node while
 * it is open.
 */
#include "graph/NodeWindow.h"

namespace headset::graph {

NodeWindow::NodeWindow(const juce::String& title, juce::Colour background, int buttons,
                       juce::AudioProcessorGraph::Node::Ptr n, PluginWindowType t)
    : juce::DocumentWindow(title, background, buttons), node(std::move(n)), type(t) {
}

NodeWindow::~NodeWindow() {
    clearContentComponent();
    // The content, which may use the node's processor, is removed before the node reference is
    // dropped.
    node = nullptr;
}

} // namespace headset::graph
