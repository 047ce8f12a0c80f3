#pragma once
// Reading rules shared by the language tables and the equaliser preset files:
// elements found by name in any letter case, texts taken from the children
// of an element in document order, numbers read from the start of a text.
#include <juce_core/juce_core.h>

namespace headset::shell {

// The first child element of parent whose tag name equals name, ignoring
// case; nullptr when there is none.
const juce::XmlElement* firstChildNamed(const juce::XmlElement& parent, juce::StringRef name);

// One text per child node in document order: elements give all the text
// inside them (over their sub-elements, untrimmed), text nodes their text.
// The parser has already dropped text nodes made only of white space.
juce::StringArray childTexts(const juce::XmlElement& parent);

// A decimal integer from the start of text: leading white space skipped, an
// optional sign, digits up to the first other character; no digits gives 0.
// Values beyond the 32-bit range saturate.
int leadingInteger(const juce::String& text);

} // namespace headset::shell
