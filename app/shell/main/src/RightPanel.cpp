#include "shell/RightPanel.h"

#include "messages/MyMessage.h"

namespace shell {
namespace {

// The workbench's built-in processors stand for the same component plug-ins
// as the rest of the application.
workbench::WorkbenchSetup effectsSetup(components::ComponentPlugins& components) {
    auto setup = vst::VstPanel::applicationSetup();
    setup.components = &components;
    return setup;
}

} // namespace

RightPanel::RightPanel(driverlink::MyDevice& device, components::ComponentPlugins& components)
    : audio(components), effectsPanel(device, audio, effectsSetup(components)),
      volumePanel(device, audio, this, components), equaliserPanel(audio, components), surroundPanel(audio),
      microphonePanel(*this, audio) {
    addChildComponent(effectsPanel);
    addAndMakeVisible(volumePanel);
    addChildComponent(equaliserPanel);
    addChildComponent(surroundPanel);
    addChildComponent(microphonePanel);
}

RightPanel::~RightPanel() = default;

juce::Component* RightPanel::pageFor(int code) {
    switch (code) {
    case 68: return &volumePanel;
    case 69: return &equaliserPanel;
    case 70: return &surroundPanel;
    case 71: return &microphonePanel;
    default: return nullptr;
    }
}

void RightPanel::show(juce::Component* page) {
    for (auto* candidate : {static_cast<juce::Component*>(&volumePanel), static_cast<juce::Component*>(&equaliserPanel),
                            static_cast<juce::Component*>(&surroundPanel), static_cast<juce::Component*>(&microphonePanel)})
        candidate->setVisible(candidate == page);
    if (page == &equaliserPanel) equaliserPanel.resized();
}

void RightPanel::resized() {
    for (auto* page : getChildren()) page->setBounds(getLocalBounds());
}

void RightPanel::handleMessage(const juce::Message& message) {
    const auto* m = dynamic_cast<const MyMessage*>(&message);
    if (m == nullptr) return;
    if (m->code >= 68 && m->code <= 71)
        show(pageFor(m->code));
    else if (m->code == vst::VstPanel::kEffectChosenCode)
        MyMessage::post(&effectsPanel, vst::VstPanel::kEffectChosenCode, m->text);
}

} // namespace shell
