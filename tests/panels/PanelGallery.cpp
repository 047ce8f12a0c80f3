// One page in a window the size of the right-hand area, over the main
// window's background, for screenshots under Xvfb. The device client stays
// closed; the settings are the caller's ($HOME).
//
//   panel_gallery APP_FOLDER volume|eq|v71|mic|vst chinese|english [HOLD_MS]
//
// The effects page (vst) is never shown by the application; here it shows
// what it holds.
#include <cstring>

#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "driverlink/XmosDevice.h"
#include "eq/EqPanel.h"
#include "mic/MicPanel.h"
#include "platform/DataFolder.h"
#include "shell/Language.h"
#include "shell/LookSetup.h"
#include "shell/SettingsStore.h"
#include "v71/V71Panel.h"
#include "volume/VolPanel.h"
#if GALLERY_WITH_EFFECTS_PAGE
#include "vst/VstPanel.h"

using namespace headset;
#endif

namespace {

class Backdrop : public juce::Component {
public:
    void paint(juce::Graphics& g) override {
        g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    }
};

// Takes the microphone page's announcements; nothing here loads effects.
class NoListener : public juce::MessageListener {
public:
    void handleMessage(const juce::Message&) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: panel_gallery APP_FOLDER volume|eq|v71|mic|vst chinese|english [HOLD_MS]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    // What the pages write (language choice, plug-in list) goes to a
    // scratch overlay, removed at the end.
    const auto overlay = juce::File::createTempFile("gallery-overlay");
    platform::DataFolder::setApplication(platform::DataFolder(argv[1], overlay.getFullPathName().toStdString()));
    shell::loadLanguageTables();
    shell::languageTables().setLanguage(std::strcmp(argv[3], "english") == 0 ? shell::LanguageTables::english
                                                                             : shell::LanguageTables::chinese);
    shell::MainLook look;
    shell::applyColourSettings(look);
    shell::installInterfaceTypeface(look);
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    {
        shell::SettingsStore settings;
        auto& components = components::ComponentPlugins::instance();
        devicemanager::SpecialAudioMgr audio(components);
        driverlink::XmosDevice device;
        NoListener ignored;
        std::unique_ptr<juce::Component> page;
        if (std::strcmp(argv[2], "eq") == 0)
            page = std::make_unique<eq::EqPanel>(audio, components);
        else if (std::strcmp(argv[2], "mic") == 0)
            page = std::make_unique<mic::MicPanel>(ignored, audio);
#if GALLERY_WITH_EFFECTS_PAGE
        else if (std::strcmp(argv[2], "vst") == 0)
            page = std::make_unique<vst::VstPanel>(device, audio);
#endif
        else if (std::strcmp(argv[2], "v71") == 0)
            page = std::make_unique<v71::V71Panel>(audio);
        else
            page = std::make_unique<volume::VolPanel>(device, audio, nullptr, components);

        Backdrop window;
        window.setBounds(10, 10, 770, 540);
        page->setBounds(window.getLocalBounds());
        window.addAndMakeVisible(*page);
        window.addToDesktop(0);
        window.setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(argc > 4 ? std::atoi(argv[4]) : 4000);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    overlay.deleteRecursively();
    return 0;
}
