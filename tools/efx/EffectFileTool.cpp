/*
 * Turns encrypted effect files into readable text and back, reporting every failure as text and
 * success as empty text. decryptedText is the shared gate: it checks the key, reads the file
 * within the cipher's size cap, decrypts it, and accepts the result only if it parses as a graph
 * document. describe and unpack build on it, while pack runs the same graph check on a plain
 * document before encrypting it. pack and unpack both end in writeSafely, which fills a hidden
 * temporary file first, so a failed write leaves the existing target untouched.
 */
#include "EffectFileTool.h"

#include "graph/GraphFileCipher.h"
#include "graph/GraphTextGuard.h"
#include "graph/PluginGraph.h"

namespace headset::efx {

namespace {

// Builds one node's entry from a FILTER element: its uid, the first child that loads as a plug-in
// description, its position with 0 for a missing coordinate, then one indented line per parameter
// and the size of any stored state.
juce::String nodeLine(const juce::XmlElement& filter) {
    juce::String line = "  node " + filter.getStringAttribute("uid");
    juce::PluginDescription description;
    bool found = false;
    // Stops at the first child that loadFromXml accepts; found keeps that call's result.
    for (auto* child : filter.getChildIterator())
        if ((found = description.loadFromXml(*child)))
            break;
    if (found) {
        line << "  " << description.name << " [" << description.pluginFormatName << "]";
        // The identifier is printed only when it adds something: not when empty or equal to the
        // name.
        if (description.fileOrIdentifier.isNotEmpty() && description.fileOrIdentifier != description.name)
            line << " " << description.fileOrIdentifier;
    } else {
        line << "  (no plug-in)";
    }
    line << "  at " << filter.getStringAttribute("x", "0") << ", " << filter.getStringAttribute("y", "0");
    if (auto* parameters = filter.getChildByName("PARAMETERS")) {
        for (auto* p : parameters->getChildWithTagNameIterator("PARAMETER"))
            line << "\n      " << p->getStringAttribute("name") << " = " << p->getStringAttribute("value");
    }
    if (auto* state = filter.getChildByName("STATE")) {
        juce::MemoryBlock bytes;
        // The state is stored as base64 text, so the reported count is of decoded bytes, not of
        // the text's characters.
        bytes.fromBase64Encoding(state->getAllSubText());
        line << "\n      state " << juce::String(bytes.getSize()) << " bytes";
    }
    return line;
}

} // namespace

juce::String EffectFileTool::decryptedText(const juce::File& effect, juce::String& error) const {
    // The key is checked first so that a missing or broken key is reported as such, not as every
    // file failing to decrypt.
    if (!key.isValid()) {
        error = key.error();
        return {};
    }
    juce::MemoryBlock bytes;
    // The size is checked before loading, so an oversized file is refused without reading it into
    // memory.
    if (!effect.existsAsFile() || effect.getSize() > graph::GraphFileCipher::kMaxFileBytes || !effect.loadFileAsData(bytes)) {
        error = effect.getFullPathName() + ": cannot read the file";
        return {};
    }
    // A failed decrypt cannot tell a foreign file from a wrong key, so the message names both
    // causes.
    const auto plain = graph::GraphFileCipher(key).decrypt(bytes);
    if (!plain) {
        error = effect.getFullPathName() + ": " + graph::PluginGraph::kReadFileError + " (not an effect file, or made with another key)";
        return {};
    }
    // Decrypted text that is not a graph is refused, so describe and unpack only ever see graph
    // documents.
    if (graph::GraphTextGuard::parse(*plain) == nullptr) {
        error = effect.getFullPathName() + ": " + graph::PluginGraph::kNotAGraphError;
        return {};
    }
    return plain->toString();
}

// A pre-filled error string reads as a failure here, so callers must pass an empty one.
juce::String EffectFileTool::describe(const juce::File& effect, juce::String& error) const {
    const auto text = decryptedText(effect, error);
    if (error.isNotEmpty())
        return {};
    const auto document = juce::parseXML(text);
    juce::String out;
    out << effect.getFileName() << "\n";
    for (auto* filter : document->getChildWithTagNameIterator("FILTER"))
        out << nodeLine(*filter) << "\n";
    for (auto* c : document->getChildWithTagNameIterator("CONNECTION"))
        out << "  connection " << c->getStringAttribute("srcFilter") << ":" << c->getStringAttribute("srcChannel")
            << " -> " << c->getStringAttribute("dstFilter") << ":" << c->getStringAttribute("dstChannel") << "\n";
    return out;
}

juce::String EffectFileTool::pack(const juce::File& plainDocument, const juce::File& effect) const {
    if (!key.isValid())
        return key.error();
    juce::MemoryBlock bytes;
    if (!plainDocument.existsAsFile() || !plainDocument.loadFileAsData(bytes))
        return plainDocument.getFullPathName() + ": cannot read the file";
    // Same guard as on decryption, so pack never produces a file that decryptedText would later
    // refuse.
    if (graph::GraphTextGuard::parse(bytes) == nullptr)
        return plainDocument.getFullPathName() + ": " + graph::PluginGraph::kNotAGraphError;
    const auto sealed = graph::GraphFileCipher(key).encrypt(bytes.toString());
    if (sealed.isEmpty())
        return "the document could not be encrypted";
    return writeSafely(effect, sealed.getData(), sealed.getSize());
}

juce::String EffectFileTool::unpack(const juce::File& effect, const juce::File& plainDocument) const {
    juce::String error;
    const auto text = decryptedText(effect, error);
    if (error.isNotEmpty())
        return error;
    // The text goes out as its UTF-8 bytes without the terminating zero.
    const auto* utf8 = text.toRawUTF8();
    return writeSafely(plainDocument, utf8, std::strlen(utf8));
}

juce::String EffectFileTool::writeSafely(const juce::File& target, const void* bytes, size_t size) {
    if (target.isDirectory())
        return target.getFullPathName() + ": is a folder";
    if (!target.getParentDirectory().isDirectory())
        return target.getFullPathName() + ": the folder does not exist";
    // The temporary file is created in the target's folder, which was checked to exist just above.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        // The stream lives in its own block so it is closed before the target is replaced; on any
        // early return the TemporaryFile deletes the partial file.
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !out.write(bytes, size))
            return target.getFullPathName() + ": cannot write";
        // Buffered write errors only show after the flush, hence the status check after it.
        out.flush();
        if (out.getStatus().failed())
            return target.getFullPathName() + ": " + out.getStatus().getErrorMessage();
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        return target.getFullPathName() + ": cannot replace the file";
    return {};
}

} // namespace headset::efx
