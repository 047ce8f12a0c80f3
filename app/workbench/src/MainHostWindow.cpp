/*
 * Hosts the graph document as its only child, sized to fill the window, and feeds it the default
 * plugin formats plus an internal format built from the setup's component holder. It listens for
 * changes on the document's graph and relays two message codes: chosen effects go down to the
 * graph document and shown effects go up to the owning listener. When the setup has a command
 * manager, the window makes itself the first target and publishes one audio-settings command.
 */
#include "workbench/MainHostWindow.h"

#include "internalformat/InternalPluginFormat.h"
#include "messages/MyMessage.h"
#include "platform/SchedulingPriority.h"

namespace headset::workbench {

MainHostWindow::MainHostWindow(devicemanager::SpecialAudioMgr& m, juce::MessageListener* listener, WorkbenchSetup s)
    : manager(m), owner(listener), setup(std::move(s)) {
    pluginFormats.addDefaultFormats();
    auto* internal = new internalformat::InternalPluginFormat(setup.componentHolder());
    // The format manager takes ownership of the internal format; the raw pointer is still used
    // below to read its types.
    pluginFormats.addFormat(internal);

    graphDocument = std::make_unique<GraphDocumentComponent>(pluginFormats, manager, knownPlugins, setup);
    addAndMakeVisible(*graphDocument);
    internalDescriptions = internal->getAllTypes();
    graphDocument->getGraph().addChangeListener(this);

    // The high priority class for the rest of the run.
    platform::raiseProcessToHighClass();

    if (setup.commandManager != nullptr)
        setup.commandManager->setFirstCommandTarget(this);
}

MainHostWindow::~MainHostWindow() {
    // Clears the first target only if no other target has taken that place since.
    if (setup.commandManager != nullptr && setup.commandManager->getFirstCommandTarget(0) == this)
        setup.commandManager->setFirstCommandTarget(nullptr);
    // The graph lives inside graphDocument, so the listener is removed before the document is
    // destroyed.
    graphDocument->getGraph().removeChangeListener(this);
    graphDocument.reset();
}

void MainHostWindow::handleMessage(const juce::Message& message) {
    const auto* m = dynamic_cast<const MyMessage*>(&message);
    if (m == nullptr)
        return;
    if (m->code == MyMessage::Code::EffectChosen)
        MyMessage::post(graphDocument.get(), MyMessage::Code::EffectChosen, m->text);
    else if (m->code == MyMessage::Code::EffectShown)
        MyMessage::post(owner, MyMessage::Code::EffectShown, m->text);
}

void MainHostWindow::resized() {
    graphDocument->setBounds(getLocalBounds());
}

void MainHostWindow::getAllCommands(juce::Array<juce::CommandID>& commands) {
    commands.add(kShowAudioSettings);
}

void MainHostWindow::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& result) {
    if (id == kShowAudioSettings)
        result.setInfo("Audio Settings", "Audio settings", "Options", 0);
}

bool MainHostWindow::perform(const InvocationInfo& info) {
    return info.commandID == kShowAudioSettings;
}

} // namespace headset::workbench
