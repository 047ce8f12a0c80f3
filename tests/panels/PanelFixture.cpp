#include "PanelFixture.h"

#include "RealPointer.h"
#include "StandInInstance.h"
#include "platform/DataFolder.h"
#include "shell/Language.h"
#include "shell/LookSetup.h"

namespace headset::panelstest {
namespace {

// A component with the eight parameters the de-noise slot is written through.
class ParameterComponent final : public testsupport::StandInInstance {
public:
    // The parameters are indexed 0 to 7, which is the range denoiseParameter can read back from
    // this slot.
    ParameterComponent() : StandInInstance("dn4") {
        for (int i = 0; i < 8; ++i) addHostedParameter(std::make_unique<testsupport::StandInParameter>(i));
    }
};

// An EQ component whose state is its 15 band parameters as floats.
class BandComponent final : public testsupport::StandInInstance {
public:
    BandComponent() : StandInInstance("eq") {
        for (int i = 0; i < 15; ++i) addHostedParameter(std::make_unique<testsupport::StandInParameter>(i));
    }
    // The state is the raw floats in parameter order, so the 15 bands give 60 bytes with no
    // header.
    void getStateInformation(juce::MemoryBlock& block) override {
        for (auto* p : getParameters()) {
            const float v = p->getValue();
            block.append(&v, sizeof v);
        }
    }
    void setStateInformation(const void* data, int size) override {
        const auto& parameters = getParameters();
        // With 15 parameters, only a 60-byte block is accepted; any other size leaves the current
        // band values as they are.
        if (size != static_cast<int>(sizeof(float)) * parameters.size()) return; // not ours: keep what we have
        for (int i = 0; i < parameters.size(); ++i) parameters[i]->setValue(static_cast<const float*>(data)[i]);
    }
};

// The factory gives the eq slot a BandComponent and the denoise4 slot a ParameterComponent; every
// other slot gets nullptr.
std::unique_ptr<components::ComponentPlugins> makeHolder() {
    auto holder = std::make_unique<components::ComponentPlugins>(
        [](components::ComponentSlot slot, const juce::PluginDescription&, double,
           int) -> std::unique_ptr<juce::AudioPluginInstance> {
            if (slot == components::ComponentSlot::eq) return std::make_unique<BandComponent>();
            if (slot != components::ComponentSlot::denoise4) return nullptr;
            return std::make_unique<ParameterComponent>();
        });
    holder->loadComponentPlugins(juce::File("/nowhere"));
    return holder;
}

} // namespace

// The holder is created before the audio manager because the manager is constructed over *holder.
PanelFixture::PanelFixture() {
    platform::DataFolder::setApplication(
        platform::DataFolder(BUILT_APP_DIR, home.folder().getChildFile("overlay").getFullPathName().toStdString()));
    shell::loadLanguageTables();
    shell::applyColourSettings(look);
    shell::installInterfaceTypeface(look);
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    settings = std::make_unique<shell::SettingsStore>();
    holder = makeHolder();
    audio = std::make_unique<devicemanager::SpecialAudioMgr>(*holder);
}

PanelFixture::~PanelFixture() {
    // The default look and feel is cleared so it no longer points at the look member, which is
    // destroyed after this body.
    window.reset();
    audio.reset();
    holder.reset();
    settings.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    platform::DataFolder::resetApplication();
}

// The page fills kPageArea (770 by 540) inside a window placed at (50, 50), so it covers screen x
// 50 to 820 and y 50 to 590.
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

// A normalised value lies in 0 to 1, so -1 marks a parameter the holder could not return.
float PanelFixture::denoiseParameter(int index) const {
    return holder->getParameter(components::ComponentSlot::denoise4, index).value_or(-1.0f);
}

float PanelFixture::eqParameter(int index) const {
    return holder->getParameter(components::ComponentSlot::eq, index).value_or(-1.0f);
}

// The parent directory is created first so that nested paths such as "dir/file.txt" can be
// written; an existing file is replaced.
void PanelFixture::writeDataFile(const juce::String& relativePath, const juce::String& text) const {
    const auto file = home.folder().getChildFile("overlay").getChildFile(relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
}

// The old store is destroyed before the new one is built, so the two never exist together and the
// new one reads only what reached the file.
void PanelFixture::reopenSettings() {
    settings.reset();
    settings = std::make_unique<shell::SettingsStore>();
}

} // namespace headset::panelstest
