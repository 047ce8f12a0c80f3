#pragma once
// The file operations of efx: an effect file's document shown, packed from
// a plain document and unpacked to one, with a given key. Each returns an
// empty text on success or the reason it failed.
#include "graph/GraphFileKey.h"

#include <juce_core/juce_core.h>

namespace headset::efx {

class EffectFileTool {
public:
    explicit EffectFileTool(const graph::GraphFileKey& key) : key(key) {}

    // The decrypted document's text, or the failure in `error`.
    juce::String decryptedText(const juce::File& effect, juce::String& error) const;
    // A readable summary: nodes with their plug-ins and positions, then the
    // connections.
    juce::String describe(const juce::File& effect, juce::String& error) const;
    // The plain document must be a graph document (as an effect file's
    // reader accepts it); it is encrypted as it stands. The target is
    // replaced only when written completely.
    juce::String pack(const juce::File& plainDocument, const juce::File& effect) const;
    juce::String unpack(const juce::File& effect, const juce::File& plainDocument) const;

    // Replaces `target` with `bytes` through a temporary file beside it.
    static juce::String writeSafely(const juce::File& target, const void* bytes, size_t size);

private:
    const graph::GraphFileKey& key;
};

} // namespace headset::efx
