#pragma once
// A desktop window with one view of one graph node: the plug-in's editor
// ("Normal"), the generic parameter editor ("Generic"), its program list
// ("Programs"), its bus configuration ("IO") or a log of its parameter
// changes ("Debug"). The graph owns the open windows; each keeps its open
// state and last position in the node's properties ("uiopen_T",
// "uiLastX_T", "uiLastY_T"), which go into every effect file saved after.
//
// A new window is 400 x 300, centred over the application's first top-level
// window (kept 12 pixels inside its monitor), then resized to its content;
// it uses the framework's default look-and-feel and the native title bar.
#include "graph/NodeWindow.h"
#include "graph/PluginGraph.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace headset::workbench {

class PluginWindow final : public graph::NodeWindow {
public:
    PluginWindow(juce::AudioProcessorGraph::Node::Ptr node, graph::PluginWindowType type,
                 juce::OwnedArray<graph::NodeWindow>& openWindows, juce::AudioProcessorGraph& graph);
    ~PluginWindow() override;

    void moved() override;
    void closeButtonPressed() override;

    // Whether the system should scale a plug-in's editor window as a bitmap
    // (the application's settings decide). Scaling is a Windows matter (a
    // thread's DPI awareness while the window is made): here the decision
    // is asked, as there, and the step does nothing.
    using ScalingDecision = std::function<bool(const juce::PluginDescription&)>;

    // The factory the graph uses to open windows.
    static graph::NodeWindowFactory factoryFor(juce::AudioProcessorGraph& graph, ScalingDecision shouldScale = {});

private:
    static juce::AudioProcessorEditor* createContent(juce::AudioProcessor& processor, graph::PluginWindowType type,
                                                     juce::AudioProcessorGraph& graph);

    juce::OwnedArray<graph::NodeWindow>& openWindows;
};

} // namespace headset::workbench
