#pragma once
// Data files addressed relative to the application's folder ("imgs/...",
// "setting/..."), through the application's data folder and its per-user
// overlay (platform::DataFolder).
#include <memory>

#include <juce_graphics/juce_graphics.h>

namespace headset::shell {

juce::File dataFileToRead(const juce::String& relativePath);
// The per-user copy; its folder is created.
juce::File dataFileToWrite(const juce::String& relativePath);

// PNG or JPEG, recognised by content whatever the name says. A missing or
// undecodable file gives an invalid image; nothing is reported.
juce::Image loadDataImage(const juce::String& relativePath);

// The parsed document, or nullptr when the file is missing or not
// well-formed XML.
std::unique_ptr<juce::XmlElement> parseDataXml(const juce::String& relativePath);

} // namespace headset::shell
