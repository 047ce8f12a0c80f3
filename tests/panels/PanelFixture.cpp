#include "PanelFixture.h"

#include "RealPointer.h"
#include "StandInInstance.h"
#include "platform/DataFolder.h"
#include "shell/Language.h"
#include "shell/LookSetup.h"

namespace panelstest {
namespace {

// A component with the eight parameters the de-noise slot is written through.
class ParameterComponent final : public testsupport::StandInInstance {
public:
    ParameterComponent() : StandInInstance("dn4") {
        for (int i = 0; i < 8; ++i) addHostedParameter(std::make_unique<testsupport::StandInParameter>(i));
    }
};

std::unique_ptr<components::ComponentPlugins> makeHolder() {
    auto holder = std::make_unique<components::ComponentPlugins>(
        [](components::ComponentSlot slot, const juce::PluginDescription&, double,
           int) -> std::unique_ptr<juce::AudioPluginInstance> {
            if (slot != components::ComponentSlot::denoise4) return nullptr;
            return std::make_unique<ParameterComponent>();
        });
    holder->loadComponentPlugins(juce::File("/nowhere"));
    return holder;
}

} // namespace

PanelFixture::PanelFixture() {
    platform::DataFolder::setApplication(platform::DataFolder(BUILT_APP_DIR, "/nonexistent"));
    shell::loadLanguageTables();
    shell::applyColourSettings(look);
    shell::installInterfaceTypeface(look);
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    settings = std::make_unique<shell::SettingsStore>();
    holder = makeHolder();
    audio = std::make_unique<devicemanager::SpecialAudioMgr>(*holder);
}

PanelFixture::~PanelFixture() {
    window.reset();
    audio.reset();
    holder.reset();
    settings.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    platform::DataFolder::resetApplication();
}

void PanelFixture::showInWindow(juce::Component& page) {
    window = std::make_unique<juce::Component>();
    page.setBounds(kPageArea);
    window->addAndMakeVisible(page);
    window->setBounds(kPageArea.withPosition(50, 50));
    window->setOpaque(true);
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    ASSERT_TRUE(testinput::RealPointer::waitUntilShowing(page));
}

float PanelFixture::denoiseParameter(int index) const {
    return holder->getParameter(components::ComponentSlot::denoise4, index).value_or(-1.0f);
}

void PanelFixture::reopenSettings() {
    settings.reset();
    settings = std::make_unique<shell::SettingsStore>();
}

} // namespace panelstest
