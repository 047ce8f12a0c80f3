#include "panels/ChildProcessScanner.h"

#include <cstdio>

namespace panels {

bool ChildProcessScanner::findPluginTypesFor(juce::AudioPluginFormat& format,
                                             juce::OwnedArray<juce::PluginDescription>& result,
                                             const juce::String& fileOrIdentifier)
{
    juce::ChildProcess child;
    if (!child.start(juce::StringArray{scanner.getFullPathName(), format.getName(), fileOrIdentifier},
                     juce::ChildProcess::wantStdOut))
        return false;
    juce::MemoryOutputStream output;
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(kTimeoutMs);
    char buffer[4096];
    for (;;) {
        const int n = child.readProcessOutput(buffer, sizeof buffer);
        if (n > 0) {
            output.write(buffer, size_t(n));
            continue;
        }
        if (!child.isRunning())
            break;
        if (juce::Time::getMillisecondCounter() > deadline) {
            child.kill();
            return false;
        }
        juce::Thread::sleep(5);
    }
    const auto text = output.toString();
    // A child that died (a crashing plug-in) never prints the marker.
    if (!text.contains(kEndMarker))
        return false;
    if (auto xml = juce::parseXML(text.upToFirstOccurrenceOf(kEndMarker, false, false))) {
        for (auto* element : xml->getChildIterator()) {
            auto description = std::make_unique<juce::PluginDescription>();
            if (description->loadFromXml(*element))
                result.add(description.release());
        }
    }
    return true;
}

int ChildProcessScanner::runChild(const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::XmlElement found("PLUGINS");
    for (auto* format : formats.getFormats()) {
        if (format->getName() != formatName)
            continue;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format->findAllTypesForFile(descriptions, fileOrIdentifier);
        for (auto* description : descriptions)
            found.addChildElement(description->createXml().release());
    }
    std::fputs(found.toString().toRawUTF8(), stdout);
    std::fputs("\n", stdout);
    std::fputs(kEndMarker, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace panels
