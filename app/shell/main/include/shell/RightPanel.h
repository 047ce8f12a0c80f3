#pragma once
// The page area of the main window. It owns the application's one audio
// device manager and every page, each filling the whole area; one of the
// volume, equaliser, 7.1 and microphone pages is shown at a time, chosen by the page
// messages (Show...Page) the main component forwards from the page buttons. The
// volume page shows first. The effects page (the workbench with the
// processing graph) is never shown; the voice effect the microphone page
// announces (EffectChosen) is passed on to it. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "driverlink/MyDevice.h"
#include "messages/MyMessage.h"
#include "eq/EqPanel.h"
#include "mic/MicPanel.h"
#include "vst/VstPanel.h"
#include "v71/V71Panel.h"
#include "volume/VolPanel.h"

namespace headset::shell {

class RightPanel : public juce::Component, public juce::MessageListener {
public:
    explicit RightPanel(driverlink::MyDevice& device,
                        components::ComponentPlugins& components = components::ComponentPlugins::instance());
    ~RightPanel() override;

    devicemanager::SpecialAudioMgr& audioManager() { return audio; }
    vst::VstPanel& effectsPage() { return effectsPanel; }
    volume::VolPanel& volumePage() { return volumePanel; }
    eq::EqPanel& equaliserPage() { return equaliserPanel; }
    v71::V71Panel& surroundPage() { return surroundPanel; }
    mic::MicPanel& microphonePage() { return microphonePanel; }

    // The page a page message shows; nullptr for other codes.
    juce::Component* pageFor(MyMessage::Code code);

    void resized() override;
    void handleMessage(const juce::Message& message) override;

private:
    void show(juce::Component* page);

    devicemanager::SpecialAudioMgr audio;
    vst::VstPanel effectsPanel;
    volume::VolPanel volumePanel;
    eq::EqPanel equaliserPanel;
    v71::V71Panel surroundPanel;
    mic::MicPanel microphonePanel;
};

} // namespace headset::shell
