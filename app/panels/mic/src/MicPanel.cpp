#include "mic/MicPanel.h"

#include "messages/MyMessage.h"
#include "shell/AppSettings.h"
#include "shell/Language.h"
#include "shell/SettingsKeys.h"

namespace headset::mic {
namespace {

const juce::Colour kGrey(0xFF808080);

} // namespace

MicPanel::MicPanel(juce::MessageListener& messageListener, devicemanager::SpecialAudioMgr& audioManager)
    : listener(messageListener), audio(audioManager) {
    static_assert(kEffectCount == 13);
    jassert(voiceEffects().size() == toggles.size());

    for (auto* label : {&title, &caption}) {
        label->setFont(juce::Font(30.0f));
        addAndMakeVisible(*label);
    }
    encToggle.setButtonText("ENC");
    encToggle.addListener(this);
    addAndMakeVisible(encToggle);
    // Rows without bounds are children too; they never get a size.
    for (auto& toggle : toggles) {
        toggle.addListener(this);
        addAndMakeVisible(toggle);
    }
    applyLanguage();

    // The switch shows what the noise reduction was restored to (the volume
    // page sets micDenoiseEnabled from the same key with the same rule: on
    // when stored as 1 or never stored), so it never says on while the
    // de-noiser is off. The manager itself is left to the volume page.
    const int storedEnc = shell::readInt(shell::keys::encSwitch);
    encToggle.setToggleState(storedEnc == 1 || storedEnc == -1, juce::dontSendNotification);

    select(kPlainVoiceRow);
    announce(kPlainVoiceRow);
    restoreChoice();
}

MicPanel::~MicPanel() {
    encToggle.removeListener(this);
    for (auto& toggle : toggles) toggle.removeListener(this);
}

void MicPanel::applyLanguage() {
    title.setText(shell::languageString(shell::TextId::MicrophoneTitle), juce::dontSendNotification);
    caption.setText(shell::languageString(shell::TextId::VoiceChangeCaption), juce::dontSendNotification);
    const auto effects = voiceEffects();
    for (size_t row = 0; row < toggles.size(); ++row)
        toggles[row].setButtonText(shell::languageString(effects[row].text));
}

int MicPanel::selectedRow() const {
    for (size_t row = 0; row < toggles.size(); ++row)
        if (toggles[row].getToggleState()) return static_cast<int>(row);
    return -1;
}

void MicPanel::select(int row) {
    for (auto& toggle : toggles) toggle.setToggleState(false, juce::dontSendNotification);
    toggles[static_cast<size_t>(row)].setToggleState(true, juce::dontSendNotification);
}

void MicPanel::announce(int row) {
    MyMessage::post(&listener, MyMessage::Code::EffectChosen, juce::String::fromUTF8(voiceEffects()[static_cast<size_t>(row)].name));
}

// "mic type" and "mic index" as stored: type 0 is the plain voice whatever
// the index; types 1 and 2 need an index 0..5. Anything else (absent keys
// included) keeps the plain voice chosen at construction.
void MicPanel::restoreChoice() {
    const int type = shell::readInt(shell::keys::micType);
    const int index = shell::readInt(shell::keys::micIndex);
    const int row = rowOf(type, index);
    if (row < 0) return;
    select(row);
    announce(row);
}

// The plain voice stores an empty type and leaves the index alone; the
// others store their type and their index (empty for 0).
void MicPanel::storeChoice(int row) {
    const auto& effect = voiceEffects()[static_cast<size_t>(row)];
    if (effect.type == 0) {
        shell::writeText(shell::keys::micType, {});
    } else {
        shell::writeInt(shell::keys::micType, effect.type);
        if (effect.index == 0)
            shell::writeText(shell::keys::micIndex, {});
        else
            shell::writeInt(shell::keys::micIndex, effect.index);
    }
    shell::saveSettingsIfNeeded();
}

void MicPanel::buttonClicked(juce::Button* button) {
    if (button == &encToggle) {
        const bool on = encToggle.getToggleState();
        audio.micDenoiseEnabled = on;
        shell::writeSwitch(shell::keys::encSwitch, on);
        shell::saveSettingsIfNeeded();
        return;
    }
    for (size_t row = 0; row < toggles.size(); ++row) {
        if (button != &toggles[row]) continue;
        // A click on the toggle that is on turned it off: it comes back on,
        // and the choice is announced again.
        select(static_cast<int>(row));
        announce(static_cast<int>(row));
        storeChoice(static_cast<int>(row));
        return;
    }
}

void MicPanel::paint(juce::Graphics& g) { g.fillAll(kGrey.withAlpha(0.1f)); }

void MicPanel::resized() {
    title.setBounds(30, 20, 200, 30);
    // 20 pixels right of the plain voice and 20 lower; as wide as the switch
    // draws (picture and caption).
    encToggle.setBounds(165, 80, toggles::MyToggle::kDrawnWidth, 26);
    caption.setBounds(34, 221, 200, 30);
    const auto effects = voiceEffects();
    for (size_t row = 0; row < toggles.size(); ++row) toggles[row].setBounds(effects[row].bounds);
}

} // namespace headset::mic
