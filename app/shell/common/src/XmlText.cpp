/*
 * Helpers over JUCE XML and text. One finds a child element by tag, one collects the text of every
 * child, and one reads the integer a string starts with, clamped to the int range.
 */
#include "shell/XmlText.h"

#include <cstdint>
#include <limits>

namespace headset::shell {

const juce::XmlElement* firstChildNamed(const juce::XmlElement& parent, juce::StringRef name) {
    for (const auto* child : parent.getChildIterator()) {
        // Text nodes are skipped, and the tag is matched ignoring case. Returns null when no
        // element child matches.
        if (!child->isTextElement() && child->getTagName().equalsIgnoreCase(name)) return child;
    }
    return nullptr;
}

juce::StringArray childTexts(const juce::XmlElement& parent) {
    juce::StringArray texts;
    for (const auto* child : parent.getChildIterator()) texts.add(child->getAllSubText());
    return texts;
}

int leadingInteger(const juce::String& text) {
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    // This caps the magnitude one past INT_MAX so a negative number can reach INT_MIN exactly. For
    // example, "99999999999" stops growing at 2147483648 and is cut to 2147483647 on return.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    // Reading stops at the first non-digit, so "12ab" gives 12, while "ab" or a lone sign gives 0.
    for (juce::juce_wchar c = *p; c >= '0' && c <= '9'; c = *++p) {
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), limit);
    }
    if (negative) return static_cast<int>(-magnitude);
    return static_cast<int>(std::min<int64_t>(magnitude, limit - 1));
}

} // namespace headset::shell
