/*
 * Builds an effect key from hex text, from a key file, or from the fixed key file under an
 * application folder. When anything is wrong, the key carries a readable problem string instead of
 * bytes. fromFile wraps fromHex and prefixes the path to its problem, forApplication wraps
 * fromFile and logs the failure, and toHex writes the bytes back as plain hex digits.
 */
#include "graph/GraphFileKey.h"

namespace headset::graph {

GraphFileKey GraphFileKey::fromHex(const juce::String& text) {
    GraphFileKey key;
    const auto digits = text.trim();
    // Each byte takes two hex digits, so the trimmed text must be exactly 2 * kBytes digits long;
    // whitespace inside the text fails the digit check.
    if (digits.length() != 2 * kBytes || !digits.containsOnly("0123456789abcdefABCDEF")) {
        key.problem = "the effect key must be " + juce::String(2 * kBytes) + " hexadecimal digits";
        return key;
    }
    juce::MemoryBlock bytes;
    bytes.loadFromHexString(digits);
    // The decoded length is checked against kBytes as well, and both failures give the same
    // message.
    if (bytes.getSize() != size_t(kBytes)) {
        key.problem = "the effect key must be " + juce::String(2 * kBytes) + " hexadecimal digits";
        return key;
    }
    key.bytes = std::move(bytes);
    key.problem.clear();
    return key;
}

GraphFileKey GraphFileKey::fromFile(const juce::File& file) {
    if (!file.existsAsFile()) {
        GraphFileKey key;
        key.problem = "effect key file " + file.getFullPathName() + " is missing";
        return key;
    }
    // A key file is a line of text; anything much longer is not one.
    if (file.getSize() > 256) {
        GraphFileKey key;
        key.problem = "effect key file " + file.getFullPathName() + " is not a key";
        return key;
    }
    auto key = fromHex(file.loadFileAsString());
    if (!key.isValid())
        key.problem = "effect key file " + file.getFullPathName() + ": " + key.problem;
    return key;
}

juce::File GraphFileKey::locationIn(const juce::File& applicationFolder) {
    // The key lives at <applicationFolder>/setting/effect.key.
    return applicationFolder.getChildFile("setting").getChildFile("effect.key");
}

GraphFileKey GraphFileKey::forApplication(const juce::File& applicationFolder) {
    auto key = fromFile(locationIn(applicationFolder));
    if (!key.isValid())
        juce::Logger::writeToLog("effect files unavailable: " + key.error());
    return key;
}

juce::String GraphFileKey::toHex() const {
    // A group size of 0 puts no separators between the digit pairs, which is the form fromHex
    // accepts.
    return juce::String::toHexString(bytes.getData(), int(bytes.getSize()), 0);
}

} // namespace headset::graph
