#pragma once
// The user's plug-ins: the list of what lies in "vst" of the plug-in data
// folder (not its subfolders), kept in "setting/plugin-list.xml" there. That
// folder is the executable's in a build tree and the user's data folder of
// an installed application, whose own folder is read-only. At construction
// the stored list is read; without one, a scan starts by itself.
//
// The scan runs on its own thread ("scan plugins thread"): VST (version 2,
// which cannot be hosted on this platform, so that step finds nothing),
// then VST3, then LV2 bundles ("*.lv2" folders), each file or bundle looked
// at in a child process (ChildProcessScanner).
// "setting/scan.log" names the file being scanned while the scan runs (the
// scanner's dead-man's pedal: a file that took the application down is
// skipped next time). Afterwards entries whose file is gone are removed,
// the list is sorted by when it was learned and written out, and the panel
// hears PluginListChanged, which enables its buttons again.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::pluginlist {

class MyPluginList final : public juce::Component,
                           public juce::Button::Listener,
                           public juce::MessageListener,
                           private juce::Thread,
                           private juce::ListBoxModel {
public:
    MyPluginList(juce::KnownPluginList& list, juce::File pluginDataFolder,
                 juce::File scannerExecutable = defaultScanner());
    ~MyPluginList() override;

    static juce::File defaultScanner(); // "plugin-scanner" beside the executable
    juce::File listFile() const;        // setting/plugin-list.xml
    juce::File pedalFile() const;       // setting/scan.log
    juce::File vstFolder() const;

    void buttonClicked(juce::Button* button) override;
    void handleMessage(const juce::Message& message) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isScanning() const { return !rescanButton.isEnabled(); }
    void startScan();

    juce::TextButton rescanButton, importButton;
    juce::Label caption;
    juce::ListBox listBox{"plugins", this};

private:
    void run() override;
    juce::AudioPluginFormat* scanFormat(const juce::String& name) const;
    void scanLv2Bundles(juce::AudioPluginFormat& lv2);
    void writeList();
    int getNumRows() override { return knownPlugins.getNumTypes(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

    juce::KnownPluginList& knownPlugins;
    const juce::File pluginDataFolder;
    const juce::File scannerExecutable;
    juce::AudioPluginFormatManager scanFormats; // scan thread only while it runs
};

} // namespace headset::pluginlist
