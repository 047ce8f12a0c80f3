#pragma once
// The effect document: a processor graph (nodes and audio/MIDI connections)
// with the node positions and plug-in window states the editor needs, kept
// in encrypted effect files (".efx").
//
// Plain document of an effect file, in element order:
//
//   FILTERGRAPH
//     FILTER uid x y [uiLastX_T uiLastY_T uiopen_T for each window type T the
//            node has a "uiopen_T" property for, in type order]
//       PLUGIN      the node's plug-in description (PluginDescription::createXml)
//       STATE       the processor's state, base-64
//       LAYOUT      INPUTS / OUTPUTS with one BUS (index, layout) per bus
//       PARAMETERS  (readable sources only; see NodeParameters)
//     CONNECTION srcFilter srcChannel dstFilter dstChannel
//
// Every node made by a plug-in format (the built-in ones included) is a
// FILTER; node identifiers are the graph's NodeIDs.
//
// Effect files are outside input. Loading refuses what cannot decrypt
// ("Read File Err") or is not a graph document ("Not a valid graph file")
// and leaves the current graph alone then; inside a document, a node whose
// plug-in cannot be made or whose file breaks the path rules
// (PluginFileRules) is left out, and at most kMaxNodes nodes and
// kMaxConnections connections are read.
//
// Saving writes a temporary file beside the target and moves it over the
// target only when everything was written, so a failed save keeps the old
// effect and reports the failure.
//
// Latency: where paths of different latency meet, the shorter one goes
// through a delay node of ours (PathAlignment), which the document does not
// list; its history carries over to the next effect's delay on the same
// signal, so a switch does not restart a delayed dry path. When a node
// reports a new latency the delays are made right again and the graph
// rebuilds its rendering, so the graph's own latency is the longest
// path's. Such a rebuild is not an edit of the document.
//
// Threads: everything here runs on the message thread. The graph itself is
// played on the audio thread (by a player that holds the graph). A load
// makes and sets up the new effect's nodes while the old effect plays, then
// puts them in the graph; the graph builds the new rendering sequence once,
// when the message loop next runs, and the audio thread takes it in place
// of the old one at a block boundary: no block in between plays an empty or
// half-made graph, and no second rebuild restarts the new one's delay
// lines. Rendering on the message thread without running its loop
// (offline), prepare the graph after loading: that builds the sequence at
// once. The component instances behind built-in nodes are shared by every
// effect; their settings are written between two blocks, under the audio
// callback lock the player runs in (setAudioCallbackLock).
#include "graph/GraphFileKey.h"
#include "graph/NodeLatencyFollower.h"
#include "graph/NodeWindow.h"
#include "graph/PluginWindowType.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace headset::graph {

class SharedComponentSettings;

class PluginGraph final : public juce::FileBasedDocument,
                          public juce::AudioProcessorListener,
                          public juce::ChangeListener {
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    static constexpr const char* kReadFileError = "Read File Err";
    static constexpr const char* kNotAGraphError = "Not a valid graph file";
    static constexpr const char* kRecentFilesKey = "recentFilterGraphFiles";
    static constexpr int kMaxNodes = 256;
    static constexpr int kMaxConnections = 4096;
    static constexpr int kMaxRecentFiles = 10;
    static constexpr double kInitialSampleRate = 44100.0;
    static constexpr int kInitialBlockSize = 441;

    // formats: the workbench's formats (the defaults and the internal one).
    // pluginDataFolder: the folder whose "vst" holds the user's plug-ins
    // (the executable's, or an installed application's per-user data
    // folder); effect files load plug-in files from there only. key: the
    // deployment's effect key. settings: where the recently opened files are
    // kept (none: not kept).
    PluginGraph(juce::AudioPluginFormatManager& formats, const juce::File& pluginDataFolder, GraphFileKey key,
                juce::PropertySet* settings = nullptr);
    ~PluginGraph() override;

    juce::AudioProcessorGraph graph;

    // Creates the plug-in asynchronously; on success a new node at
    // `position` (fractions of the editor) and the document is changed; on
    // failure a warning box "Couldn't create plugin" with the format's text.
    // A plug-in still being created when another document is started or
    // loaded is dropped.
    void addPluginNode(const juce::PluginDescription& description, juce::Point<double> position);
    void storeNodePosition(NodeID node, juce::Point<double> position); // clamped to 0..1
    juce::Point<double> readNodePosition(NodeID node) const;           // (0, 0) for no node

    void clearGraph();
    void startNewGraph();

    // The node's open window of that type, or a new one from the window
    // factory; nullptr without a factory, for a node that does not exist and
    // for a built-in processor without an editor.
    NodeWindow* openPluginWindow(NodeID node, PluginWindowType type);
    bool closeWindowsOfNode(NodeID node);
    void closeAllPluginWindows();
    const juce::OwnedArray<NodeWindow>& openWindows() const { return activePluginWindows; }
    void setWindowFactory(NodeWindowFactory factory) { windowFactory = std::move(factory); }

    std::unique_ptr<juce::XmlElement> buildGraphXml() const;
    void applyGraphXml(const juce::XmlElement& document);

    // The plain text and the file bytes of the current document.
    juce::String documentText() const;
    juce::MemoryBlock encryptedDocument() const;

    // The lock the audio callback playing this graph runs under (the device
    // manager's), or nullptr where nothing plays the graph concurrently
    // (offline rendering). Must outlive the graph or be reset first.
    void setAudioCallbackLock(const juce::CriticalSection* lock) { audioCallbackLock = lock; }

    const GraphFileKey& key() const { return fileKey; }
    juce::File vstFolder() const { return pluginDataFolder.getChildFile("vst"); }

    // juce::FileBasedDocument
    juce::String getDocumentTitle() override;
    juce::Result loadDocument(const juce::File& file) override;
    juce::Result saveDocument(const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened(const juce::File& file) override;

    // Loads plain document bytes as loadDocument does after decryption
    // (the fuzz target drives this).
    juce::Result loadPlainDocument(const juce::MemoryBlock& plainBytes);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;

    // juce::ChangeListener (the graph's topology changes)
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    void placeNewNode(std::unique_ptr<juce::AudioPluginInstance> instance, juce::Point<double> position);
    // A node of an effect being loaded, made and set up beside the playing
    // effect; `uid` is unique in the document.
    struct IncomingNode {
        const juce::XmlElement* filter;
        NodeID uid;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
    // A FILTER's plug-in, made but not yet set up; nullptr when the
    // description is missing, breaks the path rules or cannot be made.
    std::unique_ptr<juce::AudioPluginInstance> createInstanceFor(const juce::XmlElement& filter);
    // Its bus layout, state and parameters (a built-in node's go to
    // `componentSettings` for later), then prepared as the graph would.
    void setUpIncomingNode(const juce::XmlElement& filter, juce::AudioPluginInstance& instance,
                           SharedComponentSettings& componentSettings);
    // Position and window properties from the FILTER's attributes.
    static void restoreNodeProperties(juce::AudioProcessorGraph::Node& node, const juce::XmlElement& filter);
    void openStoredWindows(NodeID id, const juce::XmlElement& filter);
    std::unique_ptr<juce::XmlElement> createFilterXml(const juce::AudioProcessorGraph::Node& node) const;
    void stopListening();
    void listenAgainLater();
    void rebuildForNewLatency();

    juce::AudioPluginFormatManager& formatManager;
    const juce::File pluginDataFolder;
    const GraphFileKey fileKey;
    juce::PropertySet* const settings;
    juce::OwnedArray<NodeWindow> activePluginWindows;
    NodeWindowFactory windowFactory;
    const juce::CriticalSection* audioCallbackLock = nullptr;
    bool listening = false;
    // Counts the documents this graph has held (each clear starts one); an
    // asynchronous node creation belongs to the one it was asked in.
    juce::uint32 documentGeneration = 0;
    // Declared after the graph: it stops listening to the nodes before they go.
    NodeLatencyFollower latencyFollower{graph, [this] { rebuildForNewLatency(); }};

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginGraph)
    JUCE_DECLARE_NON_COPYABLE(PluginGraph)
};

} // namespace headset::graph
