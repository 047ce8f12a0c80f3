/*
 * Screens decrypted graph bytes before the framework's XML parser sees them, then parses them.
 * parse refuses empty or oversized input, embedded zero bytes, invalid UTF-8, nesting deeper than
 * kMaxDepth, DTD and entity declarations, and any processing instruction other than a leading XML
 * declaration. It finally demands a FILTERGRAPH root. nestingDepth is a light tag scanner that
 * counts element depth without building a tree. It skips comments, CDATA, processing instructions
 * and declarations so that their contents are not taken for tags.
 */
#include "graph/GraphTextGuard.h"

#include <cstring>
#include <string_view>

namespace headset::graph {

namespace {

// Index just past `terminator` at or after `from`, or `length` when absent.
size_t skipPast(std::string_view text, size_t from, std::string_view terminator) {
    const auto at = text.find(terminator, from);
    return at == std::string_view::npos ? text.size() : at + terminator.size();
}

} // namespace

int GraphTextGuard::nestingDepth(const char* data, size_t length, int limit) {
    const std::string_view text(data, length);
    int depth = 0, deepest = 0;
    size_t i = 0;
    // The scan stops as soon as the depth passes limit, because depth grows by one at a time; a
    // document that is too deep therefore returns exactly limit + 1.
    while (i < text.size() && deepest <= limit) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const auto rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = skipPast(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(text, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(text, i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(text, i + 2, ">");
        } else if (rest.starts_with("</")) {
            // A stray closing tag never pushes the depth below 0.
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast(text, i + 2, ">");
        } else {
            // An opening tag: find its end outside quoted attribute values.
            size_t j = i + 1;
            // A '>' inside a quoted attribute value, as in <a b="x>y">, does not end the tag.
            char quote = 0;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // Example: "<a><b/></a>" raises the depth to 1 for <a>, leaves it there for the
            // self-closing <b/>, and </a> brings it back to 0, so the result is 1. An opening tag
            // left unterminated still counts, and i then moves past the end of the text.
            const bool selfClosing = j < text.size() && j > i + 1 && text[j - 1] == '/';
            if (!selfClosing)
                deepest = std::max(deepest, ++depth);
            i = j + 1;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> GraphTextGuard::parse(const juce::MemoryBlock& plainBytes) {
    const auto* bytes = static_cast<const char*>(plainBytes.getData());
    const size_t size = plainBytes.getSize();
    // The bytes are later passed on with an int length, so sizes above the int range are refused
    // here.
    if (size == 0 || size > size_t(std::numeric_limits<int>::max()))
        return nullptr;
    // Any zero byte is refused, as is text that is not valid UTF-8, before any parsing.
    if (std::memchr(bytes, 0, size) != nullptr || !juce::CharPointer_UTF8::isValidString(bytes, int(size)))
        return nullptr;
    if (nestingDepth(bytes, size, kMaxDepth) > kMaxDepth)
        return nullptr;
    // Graph documents have no DTD; one could define entities that expand
    // without bound.
    const std::string_view text(bytes, size);
    if (text.find("<!DOCTYPE") != std::string_view::npos || text.find("<!ENTITY") != std::string_view::npos)
        return nullptr;
    // Nor a processing instruction, other than the XML declaration at the
    // start: JUCE's parser can loop forever on one inside an element.
    const auto start = text.find_first_not_of(" \t\r\n");
    // Example: for "  <?xml version="1.0"?><FILTERGRAPH/>", start is 2 and the search for "<?"
    // begins past the declaration's "?>", finding none. Without a leading declaration the search
    // starts at 0, so any "<?" fails.
    const auto afterDeclaration = start != std::string_view::npos && text.substr(start).starts_with("<?xml")
                                      ? skipPast(text, start + 2, "?>")
                                      : 0;
    if (text.find("<?", afterDeclaration) != std::string_view::npos)
        return nullptr;
    auto document = juce::XmlDocument::parse(juce::String::fromUTF8(bytes, int(size)));
    // Well-formed XML whose root is not FILTERGRAPH is refused as well.
    if (document == nullptr || !document->hasTagName("FILTERGRAPH"))
        return nullptr;
    return document;
}

} // namespace headset::graph
