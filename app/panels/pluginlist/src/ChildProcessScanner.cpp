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

namespace {

// The URIs an LV2 bundle folder adds to the format's plug-ins. The format
// loads every bundle of a folder it is given, so the bundle is shown to it
// alone, through a link in `emptyFolder` (kept while the format reads the
// plug-ins' data, which it does on demand).
juce::StringArray lv2PluginsOfBundle(juce::AudioPluginFormat& lv2, const juce::File& bundle,
                                     const juce::File& emptyFolder)
{
    if (!bundle.isDirectory() || !emptyFolder.createDirectory()
        || !bundle.createSymbolicLink(emptyFolder.getChildFile(bundle.getFileName()), false))
        return {};
    const auto installed = lv2.searchPathsForPlugins({}, false, false);
    juce::StringArray added;
    for (const auto& uri : lv2.searchPathsForPlugins(juce::FileSearchPath(emptyFolder.getFullPathName()), false, false))
        if (!installed.contains(uri))
            added.add(uri);
    return added;
}

} // namespace

int ChildProcessScanner::runChild(const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::XmlElement found("PLUGINS");
    for (auto* format : formats.getFormats()) {
        if (format->getName() != formatName)
            continue;
        juce::StringArray identifiers(fileOrIdentifier);
        const juce::TemporaryFile bundleFolder;
        if (formatName == "LV2")
            identifiers = lv2PluginsOfBundle(*format, juce::File(fileOrIdentifier), bundleFolder.getFile());
        for (const auto& identifier : identifiers) {
            juce::OwnedArray<juce::PluginDescription> descriptions;
            format->findAllTypesForFile(descriptions, identifier);
            for (auto* description : descriptions)
                found.addChildElement(description->createXml().release());
        }
        bundleFolder.getFile().deleteRecursively();   // the link only, never the bundle
    }
    std::fputs(found.toString().toRawUTF8(), stdout);
    std::fputs("\n", stdout);
    std::fputs(kEndMarker, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace panels
