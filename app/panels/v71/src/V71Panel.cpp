/*
 * Builds the virtual 7.1 page. It loads the headphone backdrop and the lit and unlit stage
 * pictures, then restores the stored size and switch. A click on the switch changes the centre
 * picture and the manager's surroundMode. A click on a size button redraws all three buttons and
 * sets the shared surround output gain to the size number. Each choice is written and saved at
 * once.
 */
#include "v71/V71Panel.h"

#include "shell/AppSettings.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"
#include "shell/SettingsKeys.h"
#include "surround/SurroundGainState.h"

namespace headset::v71 {
namespace {

const juce::Colour kGrey(0xFF808080);
// Index i holds the name of size i + 1, so the order must stay small, medium, big to match
// SurroundType and the button order.
constexpr const char* kSizeNames[3] = {"small", "medium", "big"};

// For example, stageImage("small") loads img2/v71/71-small.png from the data folder.
juce::Image stageImage(const juce::String& name) { return shell::loadDataImage("img2/v71/71-" + name + ".png"); }

} // namespace

V71Panel::V71Panel(devicemanager::SpecialAudioMgr& audioManager) : audio(audioManager) {
    title.setFont(juce::Font(30.0f));
    title.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(title);
    switchToggle.addListener(this);
    addAndMakeVisible(switchToggle);
    picture.setImagePlacement(juce::RectanglePlacement::centred);
    addAndMakeVisible(picture);
    addAndMakeVisible(sizeCaption);
    for (auto& button : sizeButtons) {
        button.addListener(this);
        addAndMakeVisible(button);
    }

    backdrop = shell::loadDataImage("imgs/v71/hp.png");
    centreOff = stageImage("center");
    centreOn = stageImage("center-enable");
    for (size_t i = 0; i < sizeButtons.size(); ++i) {
        sizeOff[i] = stageImage(kSizeNames[i]);
        sizeOn[i] = stageImage(juce::String(kSizeNames[i]) + "-enable");
    }

    // Medium and gain 2 are set before the stored value is read, so a missing or unusable stored
    // type leaves the page at medium.
    selectType(medium);
    surround::surroundOutputGain.store(2.0f, std::memory_order_relaxed);
    applyLanguage();

    // Only a stored 1 means on; any other value (absent, empty, "2") starts off.
    const bool on = shell::readInt(shell::keys::surroundSwitch) == 1;
    // dontSendNotification keeps buttonClicked from running, so restoring neither writes the
    // setting back nor saves; showSwitch then applies the picture and mode directly.
    switchToggle.setToggleState(on, juce::dontSendNotification);
    showSwitch(on);

    const int stored = shell::readInt(shell::keys::surroundType);
    // Any value outside 1..3, such as 0 or 4, keeps medium.
    if (stored >= small && stored <= big) selectType(stored);
}

V71Panel::~V71Panel() {
    switchToggle.removeListener(this);
    for (auto& button : sizeButtons) button.removeListener(this);
}

void V71Panel::applyLanguage() {
    title.setText(shell::languageString(shell::TextId::SurroundTitle), juce::dontSendNotification);
    switchToggle.setButtonText(shell::languageString(shell::TextId::SurroundSwitch));
    sizeCaption.setText(shell::languageString(shell::TextId::SurroundSizeCaption), juce::dontSendNotification);
}

void V71Panel::reapplySwitch() {
    if (switchToggle.getToggleState()) audio.surroundMode = devicemanager::SurroundMode::Surround;
}

// Touches neither the toggle nor the settings: the constructor calls it after setting the state
// silently, and buttonClicked calls it after a click has already flipped the state.
void V71Panel::showSwitch(bool on) {
    picture.setImage(on ? centreOn : centreOff);
    audio.surroundMode = on ? devicemanager::SurroundMode::Surround : devicemanager::SurroundMode::Off;
}

// The selected size shows its lit picture in every state; the others light
// up under the pointer. Pictures are drawn centred at their own size.
void V71Panel::selectType(int t) {
    for (size_t i = 0; i < sizeButtons.size(); ++i) {
        // For example, t = 2: button 0 gets sizeOff[0] as its normal picture, button 1 gets
        // sizeOn[1], and button 2 gets sizeOff[2].
        const bool selected = static_cast<int>(i) + 1 == t;
        const juce::Image& normal = selected ? sizeOn[i] : sizeOff[i];
        sizeButtons[i].setImages(false, false, true, normal, 1.0f, juce::Colours::transparentBlack, sizeOn[i], 1.0f,
                                 juce::Colours::transparentBlack, sizeOn[i], 1.0f, juce::Colours::transparentBlack);
    }
    type = t;
    // t is not range-checked here; callers pass only 1..3, because the constructor checks the
    // stored value and clicks derive it from the button index.
    surround::surroundOutputGain.store(static_cast<float>(t), std::memory_order_relaxed);
}

void V71Panel::buttonClicked(juce::Button* button) {
    // A toggle flips its own state before listeners run, so getToggleState gives the new choice.
    if (button == &switchToggle) {
        const bool on = switchToggle.getToggleState();
        showSwitch(on);
        shell::writeSwitch(shell::keys::surroundSwitch, on);
        shell::saveSettingsIfNeeded();
        return;
    }
    // Finds the clicked button by address; index 0 gives type 1 and index 2 gives type 3.
    for (size_t i = 0; i < sizeButtons.size(); ++i) {
        if (button != &sizeButtons[i]) continue;
        const int t = static_cast<int>(i) + 1;
        selectType(t);
        shell::writeInt(shell::keys::surroundType, t);
        shell::saveSettingsIfNeeded();
    }
}

void V71Panel::paint(juce::Graphics& g) {
    g.fillAll(kGrey.withAlpha(0.1f));
    // Drawn at its own size and centred. For example, a 600-wide panel with a 400-wide picture
    // gives x = 300 - 200 = 100.
    if (backdrop.isValid())
        g.drawImageAt(backdrop, getWidth() / 2 - backdrop.getWidth() / 2, getHeight() / 2 - backdrop.getHeight() / 2);
}

void V71Panel::resized() {
    title.setBounds(30, 20, 400, 30);
    // kDrawnWidth gives the caption its full width, so it is not cut at the switch's edge.
    switchToggle.setBounds(34, 60, toggles::MyToggle::kDrawnWidth, 30);
    picture.setBounds(30, 150, 440, 330);
    sizeCaption.setBounds(470, 100, 100, 20);
    // The size buttons are stacked 150 pixels apart, at y 80, 230 and 380.
    for (size_t i = 0; i < sizeButtons.size(); ++i)
        sizeButtons[i].setBounds(570, 80 + 150 * static_cast<int>(i), 150, 150);
}

} // namespace headset::v71
