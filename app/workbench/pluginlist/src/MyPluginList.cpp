#include "pluginlist/MyPluginList.h"

#include "messages/MyMessage.h"
#include "pluginlist/ChildProcessScanner.h"

namespace headset::pluginlist {

namespace {

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

const char* const kRescan = "重新扫描";
const char* const kScanning = "正在扫描...";

// A file-based entry whose file is gone; "Internal" entries name no file
// and LV2 entries a URI (the LV2 step of the scan keeps them up to date).
bool fileIsGone(const juce::PluginDescription& description) {
    if (description.pluginFormatName == "Internal" || description.pluginFormatName == "LV2")
        return false;
    const auto& path = description.fileOrIdentifier;
    return path.isEmpty() || !juce::File::isAbsolutePath(path) || !juce::File(path).exists();
}

} // namespace

MyPluginList::MyPluginList(juce::KnownPluginList& list, juce::File folder, juce::File scanner)
    : juce::Thread("scan plugins thread"), knownPlugins(list), pluginDataFolder(std::move(folder)), scannerExecutable(std::move(scanner)) {
    rescanButton.setButtonText(utf8(kRescan));
    importButton.setButtonText(utf8("导入VST插件..."));
    caption.setText(utf8("插件(支持VST2和VST3):"), juce::dontSendNotification);
    for (auto* c : std::initializer_list<juce::Component*>{&rescanButton, &importButton, &caption, &listBox})
        addAndMakeVisible(c);
    rescanButton.addListener(this);
    importButton.addListener(this);
    scanFormats.addDefaultFormats();
    knownPlugins.setCustomScanner(std::make_unique<ChildProcessScanner>(scannerExecutable));

    const auto stored = listFile();
    if (!stored.existsAsFile()) {
        startScan();
        return;
    }
    if (auto xml = juce::parseXML(stored)) {
        knownPlugins.recreateFromXml(*xml);
        knownPlugins.sort(juce::KnownPluginList::sortByInfoUpdateTime, true);
        // Until the PluginListChanged posted here arrives: a scan started before it
        // would otherwise get its buttons back from it while running.
        rescanButton.setEnabled(false);
        importButton.setEnabled(false);
        MyMessage::post(this, MyMessage::Code::PluginListChanged);
    }
}

MyPluginList::~MyPluginList() {
    stopThread(10000);
    listBox.setModel(nullptr);
}

juce::File MyPluginList::defaultScanner() {
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("plugin-scanner");
}

juce::File MyPluginList::listFile() const { return pluginDataFolder.getChildFile("setting/plugin-list.xml"); }
juce::File MyPluginList::pedalFile() const { return pluginDataFolder.getChildFile("setting/scan.log"); }
juce::File MyPluginList::vstFolder() const { return pluginDataFolder.getChildFile("vst"); }

void MyPluginList::startScan() {
    if (isThreadRunning())
        return;
    rescanButton.setButtonText(utf8(kScanning));
    rescanButton.setEnabled(false);
    importButton.setEnabled(false);
    startThread();
}

void MyPluginList::run() {
    listFile().getParentDirectory().createDirectory();
    const juce::FileSearchPath path(vstFolder().getFullPathName());
    for (const auto* name : {"VST", "VST3"}) {
        auto* format = scanFormat(name);
        if (format == nullptr)
            continue; // VST (version 2) cannot be hosted here
        juce::PluginDirectoryScanner scanner(knownPlugins, *format, path, false, pedalFile(), false);
        juce::String scanning;
        while (!threadShouldExit() && scanner.scanNextFile(true, scanning)) {
        }
    }
    if (auto* lv2 = scanFormat("LV2"); lv2 != nullptr && !threadShouldExit())
        scanLv2Bundles(*lv2);
    for (const auto& description : knownPlugins.getTypes())
        if (fileIsGone(description))
            knownPlugins.removeType(description);
    knownPlugins.sort(juce::KnownPluginList::sortByInfoUpdateTime, true);
    writeList();
    MyMessage::post(this, MyMessage::Code::PluginListChanged);
}

juce::AudioPluginFormat* MyPluginList::scanFormat(const juce::String& name) const {
    for (auto* format : scanFormats.getFormats())
        if (format->getName() == name)
            return format;
    return nullptr;
}

void MyPluginList::scanLv2Bundles(juce::AudioPluginFormat& lv2) {
    // JUCE's directory scanner would list every LV2 plug-in of the system:
    // here each "*.lv2" bundle of "vst" is looked at in the child, with the
    // same dead-man's pedal (a bundle named in it by a crashed run was put
    // on the blacklist by the first step's scanner).
    juce::StringArray found;
    const auto bundles = vstFolder().findChildFiles(juce::File::findDirectories, false, "*.lv2");
    for (const auto& bundle : bundles) {
        if (threadShouldExit())
            return;
        const auto path = bundle.getFullPathName();
        if (knownPlugins.getBlacklistedFiles().contains(path))
            continue;
        pedalFile().replaceWithText(path);
        juce::OwnedArray<juce::PluginDescription> descriptions;
        knownPlugins.scanAndAddFile(path, false, descriptions, lv2);
        pedalFile().deleteFile();
        for (auto* description : descriptions)
            found.add(description->fileOrIdentifier);
    }
    // LV2 entries are plug-ins of bundles in "vst": one no bundle gave now is gone.
    for (const auto& description : knownPlugins.getTypes())
        if (description.pluginFormatName == "LV2" && !found.contains(description.fileOrIdentifier))
            knownPlugins.removeType(description);
}

void MyPluginList::writeList() {
    const auto xml = knownPlugins.createXml();
    if (xml == nullptr)
        return;
    // The standard header, UTF-8, lines wrapped at 60, "\r\n" line ends.
    const auto text = xml->toString();
    // Written beside the list and moved over it once complete.
    juce::TemporaryFile temporary(listFile(), juce::TemporaryFile::useHiddenFile);
    if (temporary.getFile().replaceWithText(text, false, false, nullptr))
        temporary.overwriteTargetFileWithTemporary();
}

void MyPluginList::handleMessage(const juce::Message& message) {
    const auto* m = dynamic_cast<const MyMessage*>(&message);
    if (m == nullptr || m->code != MyMessage::Code::PluginListChanged)
        return;
    rescanButton.setButtonText(utf8(kRescan));
    rescanButton.setEnabled(true);
    importButton.setEnabled(true);
    listBox.updateContent();
    repaint();
}

void MyPluginList::buttonClicked(juce::Button* button) {
    if (button == &rescanButton) {
        startScan();
    } else if (button == &importButton) {
        juce::FileChooser chooser(utf8("请选择VST插件,如果有多个文件,请一并选择"),
                                  juce::File::getCurrentWorkingDirectory(), "*");
        if (!chooser.browseForMultipleFilesToOpen())
            return;
        vstFolder().createDirectory();
        for (const auto& file : chooser.getResults())
            file.copyFileTo(vstFolder().getChildFile(file.getFileName()));
        startScan();
    }
}

void MyPluginList::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(0xff808080).withAlpha(0.1f));
}

void MyPluginList::resized() {
    rescanButton.setBounds(0, 0, 150, 20);
    importButton.setBounds(0, 20, 150, 20);
    caption.setBounds(0, 40, 150, 20);
    listBox.setBounds(0, 60, 150, getHeight() - 60);
}

void MyPluginList::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) {
    const auto types = knownPlugins.getTypes();
    if (row < 0 || row >= types.size())
        return;
    if (selected)
        g.fillAll(juce::Colours::lightblue);
    g.setColour(juce::Colours::black);
    g.drawText(types[row].name, 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

juce::var MyPluginList::getDragSourceDescription(const juce::SparseSet<int>& rows) {
    return rows.isEmpty() ? juce::var() : juce::var("PLUGIN: " + juce::String(rows[0]));
}

} // namespace headset::pluginlist
