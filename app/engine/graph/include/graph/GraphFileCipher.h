#pragma once
// The encryption of an effect file: the document's UTF-8 text and one zero
// byte, BlowFish-encrypted under the deployment's key with the cipher's own
// block padding, so the file is a multiple of 8 bytes.
#include "graph/GraphFileKey.h"

#include <optional>

namespace headset::graph {

class GraphFileCipher {
public:
    // Effect files beyond this size are refused unread.
    static constexpr juce::int64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit GraphFileCipher(const GraphFileKey& key) : key(key) {}

    // Empty when the key is invalid.
    juce::MemoryBlock encrypt(const juce::String& documentText) const;
    // The plain bytes up to the first zero byte, or nothing when the bytes
    // do not decrypt under this key (size 0 or not a multiple of 8, bad
    // padding, invalid key). Whether they are a document is the reader's
    // question (GraphTextGuard).
    std::optional<juce::MemoryBlock> decrypt(const juce::MemoryBlock& fileBytes) const;

private:
    const GraphFileKey& key;
};

} // namespace headset::graph
