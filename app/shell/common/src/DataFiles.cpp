/*
 * Turns relative paths into juce::File objects through the platform DataFolder, which chooses
 * between the shared copy and the per-user copy. Both loaders check that the file exists before
 * handing it to JUCE.
 */
#include "shell/DataFiles.h"

#include "platform/DataFolder.h"

namespace headset::shell {
namespace {

juce::File toJuceFile(const std::filesystem::path& path) { return juce::File(juce::String::fromUTF8(path.c_str())); }

} // namespace

juce::File dataFileToRead(const juce::String& relativePath) {
    return toJuceFile(platform::DataFolder::application().toRead(relativePath.toStdString()));
}

juce::File dataFileToWrite(const juce::String& relativePath) {
    return toJuceFile(platform::DataFolder::application().toWrite(relativePath.toStdString()));
}

juce::Image loadDataImage(const juce::String& relativePath) {
    const juce::File file = dataFileToRead(relativePath);
    // A missing file gives a default-constructed, invalid image rather than a decoding attempt.
    if (!file.existsAsFile()) return {};
    return juce::ImageFileFormat::loadFrom(file);
}

std::unique_ptr<juce::XmlElement> parseDataXml(const juce::String& relativePath) {
    const juce::File file = dataFileToRead(relativePath);
    if (!file.existsAsFile()) return nullptr;
    return juce::XmlDocument::parse(file);
}

} // namespace headset::shell
