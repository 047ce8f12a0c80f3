/*
 * Holds the headset's settings pages stacked in the same bounds and shows one at a time in answer
 * to MyMessage codes. The constructor makes the volume page the visible one. handleMessage maps a
 * page code through pageFor to show, which leaves exactly that page visible among the four
 * switchable ones. EffectChosen is handed on with its text to the effects panel, a child that show
 * never makes visible.
 */
#include "shell/RightPanel.h"

#include "messages/MyMessage.h"

namespace headset::shell {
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
    : audio(components), effectsPanel(device, audio, effectsSetup(components)), volumePanel(device, audio, this, components), equaliserPanel(audio, components), surroundPanel(audio), microphonePanel(*this, audio) {
    addChildComponent(effectsPanel);
    addAndMakeVisible(volumePanel);
    addChildComponent(equaliserPanel);
    addChildComponent(surroundPanel);
    addChildComponent(microphonePanel);
}

RightPanel::~RightPanel() = default;

juce::Component* RightPanel::pageFor(MyMessage::Code code) {
    switch (code) {
        case MyMessage::Code::ShowVolumePage: return &volumePanel;
        case MyMessage::Code::ShowEqualiserPage: return &equaliserPanel;
        case MyMessage::Code::ShowSurroundPage: return &surroundPanel;
        case MyMessage::Code::ShowMicrophonePage: return &microphonePanel;
        // Any other code, EffectChosen included, gives no page, so handleMessage falls through to
        // its second branch.
        default: return nullptr;
    }
}

void RightPanel::show(juce::Component* page) {
    // Only these four pages take part, and effectsPanel keeps its hidden state; a pointer that is
    // none of them, such as nullptr, hides all four.
    for (auto* candidate : {static_cast<juce::Component*>(&volumePanel), static_cast<juce::Component*>(&equaliserPanel),
                            static_cast<juce::Component*>(&surroundPanel), static_cast<juce::Component*>(&microphonePanel)})
        candidate->setVisible(candidate == page);
    if (page == &equaliserPanel) equaliserPanel.resized();
}

void RightPanel::resized() {
    // Every child, hidden or shown, fills the whole panel, so switching pages needs no new layout.
    for (auto* page : getChildren()) page->setBounds(getLocalBounds());
}

void RightPanel::handleMessage(const juce::Message& message) {
    const auto* m = dynamic_cast<const MyMessage*>(&message);
    // Messages of any other type are ignored.
    if (m == nullptr) return;
    // EffectChosen is posted on rather than handled here, so the effects panel receives it later
    // through the message queue.
    if (auto* page = pageFor(m->code))
        show(page);
    else if (m->code == MyMessage::Code::EffectChosen)
        MyMessage::post(&effectsPanel, MyMessage::Code::EffectChosen, m->text);
}

} // namespace headset::shell
