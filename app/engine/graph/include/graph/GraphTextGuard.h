#pragma once
// Turns the plain bytes of an effect file into its document, or refuses
// them. Effect files are shared between users, so the bytes are outside
// input: they must be UTF-8 without a DTD, nest elements at most kMaxDepth
// deep (the XML parser recurses once per level) and parse to a root
// "FILTERGRAPH".
#include <juce_core/juce_core.h>

#include <memory>

namespace headset::graph {

class GraphTextGuard {
public:
    static constexpr int kMaxDepth = 32;

    // nullptr when the bytes are not a graph document.
    static std::unique_ptr<juce::XmlElement> parse(const juce::MemoryBlock& plainBytes);

    // The deepest element nesting of an XML text, counted over its tags
    // (comments, processing instructions, CDATA and quoted attribute values
    // are skipped); stops counting once `limit` is passed.
    static int nestingDepth(const char* text, size_t length, int limit);
};

} // namespace headset::graph
