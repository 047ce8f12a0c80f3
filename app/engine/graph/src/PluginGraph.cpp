/*
 * An effect document: a FileBasedDocument that owns an AudioProcessorGraph, its plug-in windows,
 * and the encrypted .efx files it is saved to. Loading reads the file within a size limit,
 * decrypts it with the key, then screens and parses it through GraphTextGuard and applies it with
 * change listening off. listenAgainLater turns listening back on once the graph's leftover change
 * messages are flushed, so loading or starting a graph leaves the document unmodified. Each graph
 * change runs PathAlignment, and rebuildForNewLatency realigns and rebuilds the graph after
 * latency changes. documentGeneration lets an asynchronous plug-in creation notice that the
 * document was cleared in the meantime.
 */
#include "graph/PluginGraph.h"

#include "graph/GraphFileCipher.h"
#include "graph/GraphTextGuard.h"
#include "graph/PathAlignment.h"
#include "graph/PluginFileRules.h"
#include "internalformat/InternalPluginFormat.h"

namespace headset::graph {

PluginGraph::PluginGraph(juce::AudioPluginFormatManager& formats, const juce::File& folder, GraphFileKey key,
                         juce::PropertySet* settingsStore)
    : juce::FileBasedDocument(".efx", "*.efx", "Load a graph", "Save a graph"),
      formatManager(formats),
      pluginDataFolder(folder),
      fileKey(std::move(key)),
      settings(settingsStore) {
    // Rate and block size are set before any node exists, because new nodes are created with the
    // graph's current values.
    graph.setPlayConfigDetails(2, 2, kInitialSampleRate, kInitialBlockSize);
    // LV2 bundles in the VST folder are registered before the first graph is built.
    PluginFileRules::addLv2BundlesOf(formatManager, vstFolder());
    startNewGraph();
    // Listeners are attached only after the initial graph is built; the listenAgainLater queued by
    // startNewGraph later flushes pending messages and clears the changed flag.
    graph.addChangeListener(this);
    graph.addListener(this);
    listening = true;
}

PluginGraph::~PluginGraph() {
    // Listeners are detached first so the clearing below sends this document no callbacks, and
    // windows close before the nodes they show are removed.
    graph.removeListener(this);
    graph.removeChangeListener(this);
    closeAllPluginWindows();
    graph.clear();
}

void PluginGraph::addPluginNode(const juce::PluginDescription& description, juce::Point<double> position) {
    // The creation finishes later, on the message thread. A document loaded
    // or started in between is another effect: the plug-in asked for in the
    // old one does not go into it.
    juce::WeakReference<PluginGraph> self(this);
    const auto generation = documentGeneration;
    formatManager.createPluginInstanceAsync(
        description, graph.getSampleRate(), graph.getBlockSize(),
        [self, position, generation](std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error) {
            // When either check fails, the new instance is dropped and destroyed together with its
            // unique_ptr.
            if (self == nullptr || self->documentGeneration != generation)
                return;
            if (instance == nullptr) {
                juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                       "Couldn't create plugin", error);
                return;
            }
            self->placeNewNode(std::move(instance), position);
        });
}

void PluginGraph::placeNewNode(std::unique_ptr<juce::AudioPluginInstance> instance, juce::Point<double> position) {
    // Buses are enabled before the node is added, so it enters the graph with its full channel
    // layout.
    instance->enableAllBuses();
    if (auto node = graph.addNode(std::move(instance))) {
        // Lets the latency follower hear this node's latency changes.
        latencyFollower.follow(*node->getProcessor());
        // Positions are stored as node properties; storeNodePosition clamps them to 0..1, but here
        // they are kept as given.
        node->properties.set("x", position.x);
        node->properties.set("y", position.y);
        changed();
    }
}

void PluginGraph::storeNodePosition(NodeID id, juce::Point<double> position) {
    if (auto* node = graph.getNodeForId(id)) {
        // Positions are clamped to the 0..1 range, and no change of the document is signalled.
        node->properties.set("x", juce::jlimit(0.0, 1.0, position.x));
        node->properties.set("y", juce::jlimit(0.0, 1.0, position.y));
    }
}

juce::Point<double> PluginGraph::readNodePosition(NodeID id) const {
    if (auto* node = graph.getNodeForId(id))
        return {double(node->properties["x"]), double(node->properties["y"])};
    return {};
}

void PluginGraph::clearGraph() {
    // The generation goes up first, so plug-in creations still pending from the old document are
    // ignored.
    ++documentGeneration;
    closeAllPluginWindows();
    graph.clear();
    changed();
}

void PluginGraph::startNewGraph() {
    clearGraph();
    setFile({});
    stopListening();
    // The microphone and output nodes are in place when this returns: a
    // document loaded right after (the workbench restores an effect at
    // start) must not receive them later. The built-in format creates its
    // processors synchronously.
    internalformat::InternalPluginFormat internalFormat;
    const auto& types = internalFormat.getAllTypes();
    // Built-in entry 0 is placed at the top centre and entry 1 at the bottom centre, in 0..1
    // canvas coordinates.
    for (const auto& [entry, position] : {std::pair{0, juce::Point<double>{0.5, 0.05}},
                                          std::pair{1, juce::Point<double>{0.5, 0.95}}}) {
        juce::String error;
        if (auto instance = formatManager.createPluginInstance(types[entry], graph.getSampleRate(),
                                                               graph.getBlockSize(), error))
            placeNewNode(std::move(instance), position);
        else
            juce::Logger::writeToLog("the built-in node " + types[entry].name + " could not be made: " + error);
    }
    // Listening resumes only after the change messages from this rebuild have been dispatched.
    listenAgainLater();
}

NodeWindow* PluginGraph::openPluginWindow(NodeID id, PluginWindowType type) {
    auto node = graph.getNodeForId(id);
    if (node == nullptr)
        return nullptr;
    // There is at most one window per node and window type, so an existing one is returned.
    for (auto* window : activePluginWindows)
        if (window->nodeId() == id && window->windowType() == type)
            return window;
    auto* processor = node->getProcessor();
    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(processor))
        if (plugin->getPluginDescription().pluginFormatName == "Internal" && !processor->hasEditor())
            return nullptr;
    if (!windowFactory)
        return nullptr;
    auto window = windowFactory(node, type, activePluginWindows);
    // The array takes ownership of the released window.
    return window != nullptr ? activePluginWindows.add(window.release()) : nullptr;
}

bool PluginGraph::closeWindowsOfNode(NodeID id) {
    bool closed = false;
    // Counting down keeps the remaining indices valid as windows are removed.
    for (int i = activePluginWindows.size(); --i >= 0;) {
        if (activePluginWindows[i]->nodeId() == id) {
            activePluginWindows.remove(i);
            closed = true;
        }
    }
    return closed;
}

void PluginGraph::closeAllPluginWindows() {
    activePluginWindows.clear();
}

void PluginGraph::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) {
    // The graph's latency follows its nodes after a rebuild; that alone is
    // not a change of the effect.
    const bool onlyLatency = details.latencyChanged && !details.parameterInfoChanged && !details.programChanged &&
                             !details.nonParameterStateChanged;
    if (listening && !onlyLatency)
        changed();
}

void PluginGraph::rebuildForNewLatency() {
    // JUCE's graph has no plain "rebuild": removing illegal connections
    // always rebuilds the rendering sequence, here without changing the
    // topology (every connection of the graph is legal). The change message
    // that rebuild sends is dispatched while the document is not listening.
    const bool wasListening = listening;
    if (wasListening)
        graph.removeChangeListener(this);
    PathAlignment::align(graph);
    latencyFollower.takeCurrentLatenciesAsBuilt();
    graph.removeIllegalConnections(juce::AudioProcessorGraph::UpdateKind::sync);
    graph.dispatchPendingMessages();
    if (wasListening)
        graph.addChangeListener(this);
}

void PluginGraph::changeListenerCallback(juce::ChangeBroadcaster*) {
    // An edit of the effect (a connection, a node, a bus layout) may join
    // or part paths of different latency.
    if (PathAlignment::align(graph))
        latencyFollower.takeCurrentLatenciesAsBuilt();
    // Any graph change that reaches this listener marks the document as modified.
    changed();
    // Windows whose nodes are gone are closed.
    for (int i = activePluginWindows.size(); --i >= 0;)
        if (graph.getNodeForId(activePluginWindows[i]->nodeId()) == nullptr)
            activePluginWindows.remove(i);
}

void PluginGraph::stopListening() {
    // The listening flag guards the removal, so a listener that is already detached is not removed
    // again.
    if (listening)
        graph.removeChangeListener(this);
    listening = false;
}

void PluginGraph::listenAgainLater() {
    juce::WeakReference<PluginGraph> self(this);
    // callAsync runs after the messages already queued, such as those from a load.
    juce::MessageManager::callAsync([self] {
        if (self == nullptr)
            return;
        // Change messages the graph still owes from the load go nowhere.
        self->graph.removeChangeListener(self.get());
        self->graph.dispatchPendingMessages();
        // The flag that changed() set during the load or the new-graph setup is cleared, so the
        // fresh document counts as unmodified.
        self->setChangedFlag(false);
        self->listening = false;
        self->graph.addChangeListener(self.get());
        self->listening = true;
    });
}

juce::String PluginGraph::documentText() const {
    return buildGraphXml()->toString(); // XML declaration naming UTF-8, no DTD
}

juce::MemoryBlock PluginGraph::encryptedDocument() const {
    return GraphFileCipher(fileKey).encrypt(documentText());
}

juce::String PluginGraph::getDocumentTitle() {
    // A document that was never saved, or whose file has gone, is titled "Unnamed".
    if (!getFile().existsAsFile())
        return "Unnamed";
    return getFile().getFileNameWithoutExtension();
}

juce::Result PluginGraph::loadDocument(const juce::File& file) {
    const auto size = file.getSize();
    juce::MemoryBlock bytes;
    // The size is checked before reading, so an empty or over-limit file is never read into
    // memory; every read or decryption failure gives the same kReadFileError.
    if (size <= 0 || size > GraphFileCipher::kMaxFileBytes || !file.loadFileAsData(bytes))
        return juce::Result::fail(kReadFileError);
    const auto plain = GraphFileCipher(fileKey).decrypt(bytes);
    if (!plain)
        return juce::Result::fail(kReadFileError);
    return loadPlainDocument(*plain);
}

juce::Result PluginGraph::loadPlainDocument(const juce::MemoryBlock& plainBytes) {
    const auto document = GraphTextGuard::parse(plainBytes);
    // Nothing is stopped before this check, so a document the guard refuses leaves the current
    // graph and the listening state untouched.
    if (document == nullptr)
        return juce::Result::fail(kNotAGraphError);
    stopListening();
    applyGraphXml(*document);
    // Listening comes back only after the change messages caused by applying the document have
    // been flushed.
    listenAgainLater();
    return juce::Result::ok();
}

juce::Result PluginGraph::saveDocument(const juce::File& file) {
    const auto failed = [&file](const juce::String& why) {
        return juce::Result::fail("Couldn't save " + file.getFullPathName() + ": " + why);
    };
    // Saving without a valid key fails with the key's own problem text.
    if (!fileKey.isValid())
        return failed(fileKey.error());
    if (file.isDirectory())
        return failed("a folder of that name exists");
    if (!file.getParentDirectory().isDirectory())
        return failed("the folder does not exist");
    const auto encrypted = encryptedDocument();
    if (encrypted.isEmpty())
        return failed("the document could not be encrypted");
    // Loading refuses larger files; such an effect would be saved and then
    // never open again.
    if (juce::int64(encrypted.getSize()) > GraphFileCipher::kMaxFileBytes)
        return failed("the effect is larger than " + juce::String(GraphFileCipher::kMaxFileBytes / (1024 * 1024)) + " MiB (its plug-ins' states are too large)");

    // Written beside the target and moved over it only when complete.
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        // The stream lives in this block, so it is closed before the size check and the move.
        juce::FileOutputStream out(temporary.getFile(), 16384);
        if (!out.openedOk())
            return failed(out.getStatus().getErrorMessage());
        if (!out.write(encrypted.getData(), encrypted.getSize()))
            return failed("writing failed");
        out.flush();
        if (out.getStatus().failed())
            return failed(out.getStatus().getErrorMessage());
    }
    // The size on disk must match the ciphertext exactly before the target file is replaced.
    if (temporary.getFile().getSize() != juce::int64(encrypted.getSize()))
        return failed("writing failed");
    // The target is replaced only at this point; after any earlier failure it keeps its old
    // contents, and the temporary file is deleted.
    if (!temporary.overwriteTargetFileWithTemporary())
        return failed("the file could not be replaced");
    return juce::Result::ok();
}

juce::File PluginGraph::getLastDocumentOpened() {
    if (settings == nullptr)
        return {};
    juce::RecentlyOpenedFilesList recent;
    recent.setMaxNumberOfItems(kMaxRecentFiles);
    recent.restoreFromString(settings->getValue(kRecentFilesKey));
    // The first entry is the most recent one, and an empty list gives an empty File.
    return recent.getFile(0);
}

void PluginGraph::setLastDocumentOpened(const juce::File& file) {
    if (settings == nullptr)
        return;
    juce::RecentlyOpenedFilesList recent;
    recent.setMaxNumberOfItems(kMaxRecentFiles);
    recent.restoreFromString(settings->getValue(kRecentFilesKey));
    // addFile puts the file first and drops any earlier copy of it, and the list is trimmed to
    // kMaxRecentFiles before it is stored.
    recent.addFile(file);
    settings->setValue(kRecentFilesKey, recent.toString());
}

} // namespace headset::graph
