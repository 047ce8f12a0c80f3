/*
 * Keeps the equaliser page's 15 sliders, the stored settings and the EQ component in step. Slider
 * moves, presets, reset and slot choices all write band parameters through setBand. Each of them
 * ends in storeState, which saves the whole component state as base64 in the settings.
 * Construction restores that stored state first and then reads the parameters back into the
 * sliders, so the page opens showing the restored sound. diySlot records the active user slot, or
 * 0 for none; it decides whether the save button is shown and where saveSlot writes.
 */
#include "eq/EqPanel.h"

#include "eq/EqPresetFile.h"
#include "shell/AppSettings.h"
#include "shell/Language.h"
#include "shell/SettingsKeys.h"

namespace headset::eq {
namespace {

const juce::Colour kGrey(0xFF808080);
const juce::Colour kBlue(0xFF0066FF);

// The component's band parameter spans -24..+24 dB; the page uses -10..+10.
constexpr double kParameterSpanDb = 48.0;
// Offset of the dB-to-normalised mapping: 0 dB gives (0 + 24) / 48 = 0.5, which is kNeutral.
constexpr double kParameterLowDb = -24.0;
constexpr float kNeutral = 0.5f;

// One label per band, in slider order; the size is tied to bandCount so the array stays the same
// length as the sliders.
constexpr const char* kBandLabels[EqPanel::bandCount] = {"40", "63", "100", "160", "250", "400", "630", "1K",
                                                         "1.6K", "2.5K", "4K", "6.3K", "10K", "14K", "16K"};
// Eleven steps from 10 dB down to -10 dB, separated by blank lines so they are spaced out beside
// the sliders.
constexpr const char* kScaleText = "10dB\n\n8dB\n\n6dB\n\n4dB\n\n2dB\n\n0dB\n\n-2dB\n\n-4dB\n\n-6dB\n\n-8dB\n\n-10dB";
// Indexed like presetToggles and like the first three table rows, so button k applies row k.
constexpr shell::TextId kPresetTexts[EqPanel::presetButtonCount] = {shell::TextId::PresetGame, shell::TextId::PresetPro, shell::TextId::PresetGentle};
constexpr shell::TextId kPlaceholderTexts[EqPanel::slotCount] = {
    shell::TextId::EqualiserSlot1Placeholder, shell::TextId::EqualiserSlot2Placeholder, shell::TextId::EqualiserSlot3Placeholder};

// Maps a preset gain to the parameter range: -10 dB gives 14/48 ≈ 0.29 and +10 dB gives 34/48 ≈
// 0.71; no clamping is done here.
float normalisedFromDb(int gain) {
    return (static_cast<float>(gain) - static_cast<float>(kParameterLowDb)) / static_cast<float>(kParameterSpanDb);
}

// A failed base64 decode leaves no partial data: the block is emptied, so the caller gets either
// the decoded state or nothing.
juce::MemoryBlock decode(const juce::String& encoded) {
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(encoded)) block.reset();
    return block;
}

} // namespace

EqPanel::EqPanel(devicemanager::SpecialAudioMgr& audioManager, components::ComponentPlugins& componentPlugins)
    : audio(audioManager), components(componentPlugins) {
    title.setFont(juce::Font(30.0f));
    title.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(title);
    switchToggle.addListener(this);
    addAndMakeVisible(switchToggle);
    for (auto& toggle : presetToggles) {
        toggle.addListener(this);
        addAndMakeVisible(toggle);
    }
    for (size_t n = 0; n < slotCount; ++n) {
        auto& editor = nameEditors[n];
        editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        editor.setEnabled(false);
        addAndMakeVisible(editor);
        auto& bar = slotBars[n];
        bar.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        bar.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        bar.addListener(this);
        addAndMakeVisible(bar);
    }
    resetToggle.setLookAndFeel(&plainLook);
    resetToggle.addListener(this);
    addAndMakeVisible(resetToggle);
    saveToggle.addListener(this);
    addChildComponent(saveToggle);
    scale.setText(kScaleText, juce::dontSendNotification);
    scale.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(scale);
    for (int i = 0; i < bandCount; ++i) {
        auto& slider = sliders[static_cast<size_t>(i)];
        slider.setSliderStyle(juce::Slider::LinearVertical);
        slider.setRange(-10.0, 10.0, 1.0);
        slider.setTextBoxStyle(juce::Slider::TextBoxAbove, false, 30, 20);
        slider.setColour(juce::Slider::backgroundColourId, kGrey);
        slider.setColour(juce::Slider::trackColourId, kBlue);
        slider.setColour(juce::Slider::thumbColourId, kBlue);
        slider.setValue(0.0, juce::dontSendNotification);
        slider.addListener(this);
        addAndMakeVisible(slider);
        bandLabels[static_cast<size_t>(i)].setText(kBandLabels[i], juce::dontSendNotification);
        addAndMakeVisible(bandLabels[static_cast<size_t>(i)]);
    }
    applyLanguage();

    // The component state is restored before the sliders are read from it; in the other order the
    // sliders would show the component's previous values.
    restoreState(shell::readText(shell::keys::eqState));
    // Slot states stay encoded in memory and are only decoded when their slot is selected.
    for (size_t n = 0; n < slotCount; ++n) slotStates[n] = shell::readText(shell::keys::diyEqState[n]);
    updateSlidersFromEq();
    // Loads the default file here; a model's own file is left to a later loadPresetFile call.
    loadPresetFile(defaultPresetFile);

    // Only a stored 1 turns the EQ on; any other value leaves it off. The manager is set directly
    // because no click notification is sent.
    const bool on = shell::readInt(shell::keys::eqSwitch) == 1;
    switchToggle.setToggleState(on, juce::dontSendNotification);
    audio.eqEnabled = on;

    for (size_t n = 0; n < slotCount; ++n) {
        const auto name = shell::readText(shell::keys::diyEqName[n]);
        // Empty stored names are skipped so the editor keeps showing its language placeholder;
        // false stops the editor from notifying listeners.
        if (name.isNotEmpty()) nameEditors[n].setText(name, false);
    }
}

// Detaches plainLook from the reset toggle so the button no longer refers to it during
// destruction.
EqPanel::~EqPanel() { resetToggle.setLookAndFeel(nullptr); }

void EqPanel::loadPresetFile(const juce::String& relativePath) { eq::loadPresetFile(relativePath, presets); }

void EqPanel::applyLanguage() {
    title.setText(shell::languageString(shell::TextId::EqualiserTitle), juce::dontSendNotification);
    switchToggle.setButtonText(shell::languageString(shell::TextId::EqualiserSwitch));
    for (size_t k = 0; k < presetButtonCount; ++k) presetToggles[k].setButtonText(shell::languageString(kPresetTexts[k]));
    for (size_t n = 0; n < slotCount; ++n)
        nameEditors[n].setTextToShowWhenEmpty(shell::languageString(kPlaceholderTexts[n]), kGrey);
    resetToggle.setButtonText(shell::languageString(shell::TextId::EqualiserReset));
    saveToggle.setButtonText(shell::languageString(shell::TextId::EqualiserSave));
    repaint();
}

// Null when no EQ component is loaded; both state helpers check for this before use.
juce::AudioPluginInstance* EqPanel::eqComponent() const { return components.get(components::ComponentSlot::eq); }

void EqPanel::setBand(int band, float normalised) {
    // band is the parameter index: band i of the page is parameter i of the component.
    components.setParameter(components::ComponentSlot::eq, band, normalised);
}

// Without a component there is nothing to show; the sliders keep their values.
void EqPanel::updateSlidersFromEq() {
    for (int i = 0; i < bandCount; ++i) {
        const auto value = components.getParameter(components::ComponentSlot::eq, i);
        if (!value) continue;
        // This is the inverse of normalisedFromDb: 0.5 gives 0 dB and 0.75 gives 12 dB, which
        // setValue limits to the slider's +10.
        const float gain = *value * static_cast<float>(kParameterSpanDb) + static_cast<float>(kParameterLowDb);
        sliders[static_cast<size_t>(i)].setValue(gain, juce::dontSendNotification);
    }
}

juce::String EqPanel::encodedState() const {
    juce::MemoryBlock block;
    if (auto* component = eqComponent()) component->getStateInformation(block);
    // With no component the block stays empty, and that empty block is what gets encoded.
    return block.toBase64Encoding();
}

// A text that does not decode gives an empty block, handed on all the same.
void EqPanel::restoreState(const juce::String& encoded) {
    const auto block = decode(encoded);
    if (auto* component = eqComponent()) component->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

void EqPanel::storeState() {
    // Writes under the same key the constructor restores from, then flushes the settings.
    shell::writeText(shell::keys::eqState, encodedState());
    shell::saveSettingsIfNeeded();
}

void EqPanel::sliderValueChanged(juce::Slider* slider) {
    for (int i = 0; i < bandCount; ++i) {
        // Finds the slider's band by address; that index is also the component's parameter index.
        if (slider != &sliders[static_cast<size_t>(i)]) continue;
        // For example, a slider at 4 dB sends (4 + 24) / 48 ≈ 0.58.
        setBand(i, static_cast<float>((slider->getValue() - kParameterLowDb) / kParameterSpanDb));
        // A drag is stored once, at its end; a typed value at once.
        if (!slider->isMouseButtonDown()) storeState();
    }
}

// Completes the drag case of sliderValueChanged, so there is one settings write per drag instead
// of one per step.
void EqPanel::sliderDragEnded(juce::Slider*) { storeState(); }

void EqPanel::buttonClicked(juce::Button* button) {
    // The switch passes the toggle's state as it stands after the click.
    if (button == &switchToggle) return setSwitch(switchToggle.getToggleState());
    if (button == &resetToggle) return resetBands();
    if (button == &saveToggle) return saveSlot();
    for (int k = 0; k < presetButtonCount; ++k)
        if (button == &presetToggles[static_cast<size_t>(k)]) return applyPreset(k);
    // Slots are numbered from 1 so that a diySlot of 0 can mean no slot.
    for (int n = 1; n <= slotCount; ++n)
        if (button == &slotBars[static_cast<size_t>(n - 1)]) return selectSlot(n);
}

void EqPanel::setSwitch(bool on) {
    // eqEnabled puts the component into the playback path; the stored value is what the
    // constructor reads at the next start.
    audio.eqEnabled = on;
    shell::writeSwitch(shell::keys::eqSwitch, on);
    shell::saveSettingsIfNeeded();
}

// The slider shows the gain limited to its range; the component gets the
// row's own value (15 dB gives 39/48).
void EqPanel::applyPreset(int k) {
    // A factory preset is not a user slot, so the save button is hidden and saveSlot will not
    // store a state.
    diySlot = 0;
    saveToggle.setVisible(false);
    // Clears all three toggles and then lights the chosen one, so exactly one preset shows as on.
    for (auto& toggle : presetToggles) toggle.setToggleState(false, juce::dontSendNotification);
    presetToggles[static_cast<size_t>(k)].setToggleState(true, juce::dontSendNotification);
    const auto& row = presets.rows[static_cast<size_t>(k)];
    for (int i = 0; i < bandCount; ++i) {
        // k from 0 to 2 indexes the rows game, pro and primary, matching the button order.
        sliders[static_cast<size_t>(i)].setValue(row[static_cast<size_t>(i)], juce::dontSendNotification);
        setBand(i, normalisedFromDb(row[static_cast<size_t>(i)]));
    }
    for (size_t n = 0; n < slotCount; ++n) {
        slotBars[n].removeColour(juce::TextButton::buttonColourId);
        nameEditors[n].setEnabled(false);
    }
    storeState();
}

void EqPanel::resetBands() {
    // Reset is a one-shot action, so its toggle state is cleared and the button does not stay lit.
    resetToggle.setToggleState(false, juce::dontSendNotification);
    // Flat means 0 dB on each slider and 0.5 on each parameter. diySlot is left unchanged, so
    // pressing Save afterwards stores the flat state into the active slot.
    for (int i = 0; i < bandCount; ++i) {
        sliders[static_cast<size_t>(i)].setValue(0.0, juce::dontSendNotification);
        setBand(i, kNeutral);
    }
    storeState();
}

void EqPanel::selectSlot(int n) {
    // n is 1-based (1 to 3); diySlot keeps it for saveSlot.
    diySlot = n;
    saveToggle.setVisible(true);
    for (auto& toggle : presetToggles) toggle.setToggleState(false, juce::dontSendNotification);
    for (int m = 1; m <= slotCount; ++m) {
        auto& bar = slotBars[static_cast<size_t>(m - 1)];
        if (m == n)
            bar.setColour(juce::TextButton::buttonColourId, kBlue);
        else
            bar.removeColour(juce::TextButton::buttonColourId);
        // Only the active slot's name can be edited.
        nameEditors[static_cast<size_t>(m - 1)].setEnabled(m == n);
    }
    const auto& state = slotStates[static_cast<size_t>(n - 1)];
    // A slot that was never saved starts flat instead of keeping the current sound.
    if (state.isEmpty()) {
        for (int i = 0; i < bandCount; ++i) {
            sliders[static_cast<size_t>(i)].setValue(0.0, juce::dontSendNotification);
            setBand(i, kNeutral);
        }
    } else {
        // Restores the state first, then reads the parameters back, so the sliders show the slot's
        // gains limited to ±10 dB.
        restoreState(state);
        updateSlidersFromEq();
    }
    // Makes the slot's sound the startup state without changing the slot's own stored copy.
    storeState();
}

void EqPanel::saveSlot() {
    saveToggle.setToggleState(false, juce::dontSendNotification);
    // With a factory preset active, diySlot is 0 and no state is written; the names are still
    // saved.
    if (diySlot >= 1 && diySlot <= slotCount) {
        const auto index = static_cast<size_t>(diySlot - 1);
        // Captures the component's current state, so what is saved is what is heard and not only
        // the slider positions.
        slotStates[index] = encodedState();
        shell::writeText(shell::keys::diyEqState[index], slotStates[index]);
        shell::saveSettingsIfNeeded();
    }
    // All three names are written, not only the active slot's. A cleared name removes its key, so
    // the placeholder returns at the next start.
    for (size_t n = 0; n < slotCount; ++n) {
        const auto name = nameEditors[n].getText();
        if (name.isNotEmpty())
            shell::writeText(shell::keys::diyEqName[n], name);
        else
            shell::removeSetting(shell::keys::diyEqName[n]);
    }
    shell::saveSettingsIfNeeded();
}

void EqPanel::paint(juce::Graphics& g) { g.fillAll(kGrey.withAlpha(0.1f)); }

void EqPanel::resized() {
    // Fixed pixel layout: the preset, slot, reset and save controls sit on one row at 90-pixel
    // steps from x 34 (presets 34, 124, 214; slots 304, 394, 484; reset 584; save 674).
    title.setBounds(30, 20, 100, 30);
    switchToggle.setBounds(34, 60, toggles::MyToggle::kDrawnWidth, 26);
    for (int k = 0; k < presetButtonCount; ++k) presetToggles[static_cast<size_t>(k)].setBounds(34 + 90 * k, 96, 80, 36);
    for (int n = 0; n < slotCount; ++n) {
        nameEditors[static_cast<size_t>(n)].setBounds(304 + 90 * n, 96, 80, 20);
        // Each slot bar sits directly under its name editor (96 + 20 = 116).
        slotBars[static_cast<size_t>(n)].setBounds(304 + 90 * n, 116, 80, 12);
    }
    resetToggle.setBounds(584, 96, 80, 36);
    saveToggle.setBounds(674, 96, 80, 36);
    scale.setBounds(20, 150, 50, 380);
    for (int i = 0; i < bandCount; ++i) {
        // Sliders are placed every 45 pixels from x 80, so band 14 starts at 710; each label sits
        // right under its slider at y 505 (155 + 350).
        sliders[static_cast<size_t>(i)].setBounds(80 + 45 * i, 155, 30, 350);
        bandLabels[static_cast<size_t>(i)].setBounds(80 + 45 * i, 505, 30, 20);
    }
}

} // namespace headset::eq
