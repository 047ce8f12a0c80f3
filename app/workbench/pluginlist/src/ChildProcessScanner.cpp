#include "pluginlist/ChildProcessScanner.h"

#include "platform/ChildProgram.h"

#include <cstdio>

namespace headset::pluginlist {

bool ChildProcessScanner::findPluginTypesFor(juce::AudioPluginFormat& format,
                                             juce::OwnedArray<juce::PluginDescription>& result,
                                             const juce::String& fileOrIdentifier) {
    // Returning false puts the file on the list's blacklist for good, which
    // is for plug-ins that crash or hang the child. A scanner that cannot be
    // started, or a scan stopped because the application closes, says
    // nothing about the plug-in: it is then reported as holding nothing
    // this time.
    const auto run = platform::ChildProgram::run(
        scanner.getFullPathName().toStdString(),
        {format.getName().toStdString(), fileOrIdentifier.toStdString()}, std::chrono::milliseconds(kTimeoutMs),
        [] { return juce::Thread::currentThreadShouldExit(); });
    using End = platform::ChildProgramRun::End;
    if (run.end == End::couldNotStart) {
        juce::Logger::writeToLog("plug-in scan: cannot start " + scanner.getFullPathName());
        return true;
    }
    if (run.end == End::stopped)
        return true;
    if (run.end == End::timedOut)
        return false;
    const auto text = juce::String::fromUTF8(run.output.data(), int(run.output.size()));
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
                                     const juce::File& emptyFolder) {
    if (!bundle.isDirectory() || !emptyFolder.createDirectory() || !bundle.createSymbolicLink(emptyFolder.getChildFile(bundle.getFileName()), false))
        return {};
    const auto installed = lv2.searchPathsForPlugins({}, false, false);
    juce::StringArray added;
    for (const auto& uri : lv2.searchPathsForPlugins(juce::FileSearchPath(emptyFolder.getFullPathName()), false, false))
        if (!installed.contains(uri))
            added.add(uri);
    return added;
}

} // namespace

int ChildProcessScanner::runChild(const juce::String& formatName, const juce::String& fileOrIdentifier) {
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
        bundleFolder.getFile().deleteRecursively(); // the link only, never the bundle
    }
    std::fputs(found.toString().toRawUTF8(), stdout);
    std::fputs("\n", stdout);
    std::fputs(kEndMarker, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace headset::pluginlist
