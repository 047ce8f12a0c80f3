#pragma once
// The workbench's top component. In this application it is a hidden child
// of the effects page; what runs is its core: the plug-in formats (the
// defaults and the built-in one), the known plug-ins, the graph document
// with its player, the relay of effect names, and the process priority.
//
// Messages (MyMessage): EffectChosen (an effect name) goes on to the graph
// document; EffectShown goes back to the listener given at construction (the
// effects page). Other codes are ignored.
#include "devicemanager/ApplicationAudioMgr.h"
#include "workbench/GraphDocumentComponent.h"
#include "workbench/WorkbenchSetup.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace headset::workbench {

class MainHostWindow final : public juce::Component,
                             public juce::MenuBarModel,
                             public juce::ApplicationCommandTarget,
                             public juce::ChangeListener,
                             public juce::MessageListener {
public:
    // The one command that can reach the workbench: the processing graph
    // asks for the audio settings when a window is requested for a built-in
    // processor without an editor. It is accepted and does nothing.
    static constexpr juce::CommandID kShowAudioSettings = 0x30200;

    MainHostWindow(devicemanager::SpecialAudioMgr& manager, juce::MessageListener* owner,
                   WorkbenchSetup setup = WorkbenchSetup::forApplication());
    ~MainHostWindow() override;

    void handleMessage(const juce::Message& message) override;

    GraphDocumentComponent& getGraphDocument() { return *graphDocument; }
    juce::AudioPluginFormatManager& getFormats() { return pluginFormats; }
    const std::vector<juce::PluginDescription>& internalTypes() const { return internalDescriptions; }

    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    // juce::MenuBarModel: no menu is shown in this application.
    juce::StringArray getMenuBarNames() override { return {}; }
    juce::PopupMenu getMenuForIndex(int, const juce::String&) override { return {}; }
    void menuItemSelected(int, int) override {}

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

private:
    devicemanager::SpecialAudioMgr& manager;
    juce::MessageListener* const owner;
    const WorkbenchSetup setup;
    juce::AudioPluginFormatManager pluginFormats;
    juce::KnownPluginList knownPlugins;
    std::vector<juce::PluginDescription> internalDescriptions;
    std::unique_ptr<GraphDocumentComponent> graphDocument;
};

} // namespace headset::workbench
