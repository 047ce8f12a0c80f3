/*
 * Top-level window that shows one view of a graph node's processor, picked by the window type: its
 * own editor, a generic editor, a program list, a bus-layout editor or the parameter debug log.
 * The constructor centres the window, installs the content, marks the node's open property for
 * that type and shows it. Moving the window records its position on the node, and closing it
 * clears the open flag and deletes the window through the shared array. factoryFor wraps this
 * constructor in a callable for the graph code.
 */
#include "workbench/PluginWindow.h"

#include "workbench/IOConfigurationWindow.h"
#include "workbench/PluginDebugWindow.h"
#include "workbench/ProgramAudioProcessorEditor.h"

namespace headset::workbench {

namespace {

using graph::PluginWindowType;

juce::Component* firstTopLevelWindow() {
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow(i); window != nullptr && window->isOnDesktop())
            return window;
    return nullptr;
}

} // namespace

PluginWindow::PluginWindow(juce::AudioProcessorGraph::Node::Ptr n, PluginWindowType t,
                           juce::OwnedArray<graph::NodeWindow>& windows, juce::AudioProcessorGraph& graph)
    : graph::NodeWindow(n->getProcessor()->getName(),
                        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                        juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, n, t),
      openWindows(windows) {
    setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    setUsingNativeTitleBar(true);
    setSize(400, 300);
    if (auto* main = firstTopLevelWindow(); main != nullptr && main != this)
        centreAroundComponent(main, getWidth(), getHeight());
    else
        centreWithSize(getWidth(), getHeight());

    if (auto* content = createContent(*node->getProcessor(), type, graph)) {
        // The top-left from the centring step is restored after the content is installed and the
        // window resized to fit it.
        const auto topLeft = getPosition();
        setContentOwned(content, true);
        setTopLeftPosition(topLeft);
    }
    node->properties.set(graph::openPropertyKey(type), true);
    setVisible(true);
}

PluginWindow::~PluginWindow() {
    // Content is deleted while the look-and-feel set in the constructor is still in place.
    clearContentComponent();
    setLookAndFeel(nullptr);
}

juce::AudioProcessorEditor* PluginWindow::createContent(juce::AudioProcessor& processor, PluginWindowType type,
                                                        juce::AudioProcessorGraph& graph) {
    if (type == PluginWindowType::normal) {
        if (auto* editor = processor.createEditorIfNeeded())
            return editor;
        type = PluginWindowType::generic;
    }
    switch (type) {
        case PluginWindowType::generic: return new juce::GenericAudioProcessorEditor(processor);
        case PluginWindowType::programs: return new ProgramAudioProcessorEditor(processor);
        case PluginWindowType::audioIO: return new IOConfigurationWindow(processor, graph);
        case PluginWindowType::debug: return new PluginDebugWindow(processor);
        case PluginWindowType::normal: break;
    }
    return nullptr;
}

void PluginWindow::moved() {
    node->properties.set(graph::lastXPropertyKey(type), getX());
    node->properties.set(graph::lastYPropertyKey(type), getY());
}

void PluginWindow::closeButtonPressed() {
    node->properties.set(graph::openPropertyKey(type), false);
    // Nothing may touch members after this call, because the window no longer exists.
    openWindows.removeObject(this); // deletes this window
}

graph::NodeWindowFactory PluginWindow::factoryFor(juce::AudioProcessorGraph& graph, ScalingDecision shouldScale) {
    // The graph is captured by reference, so it must outlive the returned factory.
    return [&graph, shouldScale](juce::AudioProcessorGraph::Node::Ptr node, PluginWindowType type,
                                 juce::OwnedArray<graph::NodeWindow>& windows) -> std::unique_ptr<graph::NodeWindow> {
        // Types with no registered name get no window.
        if (graph::pluginWindowTypeName(type).isEmpty())
            return nullptr;
        if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(node->getProcessor()); plugin && shouldScale) {
            // Scaled or not, nothing changes on this platform: the window
            // is made the same way.
            [[maybe_unused]] const bool scaled = shouldScale(plugin->getPluginDescription());
        }
        return std::make_unique<PluginWindow>(node, type, windows, graph);
    };
}

} // namespace headset::workbench
