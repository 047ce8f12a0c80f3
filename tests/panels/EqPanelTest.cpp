// The equaliser page on its own with a real audio device manager, settings
// store and an EQ component stand-in (15 band parameters, its state the 15
// values), clicked, dragged and typed into through the X server: presets
// from the model's file, the switch, the stored state and the user slots
// with their names, across a restart.
#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealPointer.h"
#include "eq/EqPanel.h"
#include "eq/EqPresetFile.h"
#include "shell/AppSettings.h"
#include "shell/Language.h"
#include "shell/SettingsKeys.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using eq::EqPanel;
using testinput::RealPointer;

// game: out-of-range ends (15, -12) and a ramp; pro flat; primary all +3.
const char* kPresetFile = R"(<?xml version="1.0"?>
<presets>
  <GAME><b>15</b><b>-12</b><b>1</b><b>2</b><b>3</b><b>4</b><b>5</b><b>6</b><b>7</b><b>8</b><b>9</b><b>10</b><b>-1</b><b>-2</b><b>-3</b></GAME>
  <pro><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b><b>0</b></pro>
  <primary><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b><b>3</b></primary>
  <rock/><popular/><bass/>
</presets>)";

// Reads the settings file afresh from disk, as XML and never written back, so only values the
// store has actually saved are seen. The return value tells an absent key from one stored empty.
bool storedOnDisk(const juce::File& file, const char* key, juce::String& value) {
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    juce::PropertiesFile onDisk(file, options);
    value = onDisk.getValue(key);
    return onDisk.containsKey(key);
}

class EqPanelTest : public panelstest::PanelFixture {
protected:
    // Clicks the component's centre with the real pointer, then runs the message loop until the
    // condition holds, failing after five seconds.
    void clickAndWait(juce::Component& c, const std::function<bool()>& done) {
        pointer.click(RealPointer::centreOf(c));
        ASSERT_TRUE(testloop::pumpUntil(done, 5s));
    }
    std::vector<double> sliderValues(EqPanel& page) {
        std::vector<double> values;
        for (int i = 0; i < EqPanel::bandCount; ++i) values.push_back(page.bandSlider(i).getValue());
        return values;
    }
    std::vector<float> parameters() {
        std::vector<float> values;
        for (int i = 0; i < EqPanel::bandCount; ++i) values.push_back(eqParameter(i));
        return values;
    }
    // Parameters are normalised: a value p stands for p*48-24 dB in these tests, so 0.5 is 0 dB.
    void setAllParameters(float v) {
        for (int i = 0; i < EqPanel::bandCount; ++i) holder->setParameter(components::ComponentSlot::eq, i, v);
    }
    juce::String diskValue(const char* key) {
        juce::String value;
        storedOnDisk(home.settingsFile(), key, value);
        return value;
    }
    // Counts lit preset buttons, so a test can check that a selection is exclusive.
    int presetTogglesOn(EqPanel& page) {
        int on = 0;
        for (int k = 0; k < EqPanel::presetButtonCount; ++k) on += page.presetButton(k).getToggleState() ? 1 : 0;
        return on;
    }
    RealPointer pointer;
};

TEST_F(EqPanelTest, APresetShowsItsLimitedGainsAndGivesTheComponentItsOwnValues) {
    writeDataFile("setting/eqtest.xml", kPresetFile);
    EqPanel page(*audio, *holder);
    page.loadPresetFile("setting/eqtest.xml");
    showInWindow(page);

    for (int pass = 0; pass < 2; ++pass) { // the selected preset clicked again applies again
        // Resetting to 0 dB first lets the wait below use band 0 leaving 0.5 as proof that the
        // click reached the component.
        setAllParameters(0.5f);
        clickAndWait(page.presetButton(0), [&] { return page.presetButton(0).getToggleState() && eqParameter(0) != 0.5f; });
        EXPECT_EQ(presetTogglesOn(page), 1);
        // The GAME row's 15 and -12 are shown at the slider's ends, +10 and -10. The component
        // gets the full gains: (15+24)/48 = 39/48 and (-12+24)/48 = 12/48, and band 11's 10 dB
        // gives 34/48.
        EXPECT_EQ(page.bandSlider(0).getValue(), 10.0);
        EXPECT_EQ(page.bandSlider(1).getValue(), -10.0);
        EXPECT_FLOAT_EQ(eqParameter(0), 39.0f / 48.0f);
        EXPECT_FLOAT_EQ(eqParameter(1), 12.0f / 48.0f);
        EXPECT_FLOAT_EQ(eqParameter(11), 34.0f / 48.0f);
        EXPECT_EQ(page.bandSlider(14).getValue(), -3.0);
    }
    clickAndWait(page.presetButton(2), [&] { return page.presetButton(2).getToggleState(); });
    EXPECT_EQ(presetTogglesOn(page), 1);
    // primary sets every band to +3.
    EXPECT_EQ(sliderValues(page), std::vector<double>(15, 3.0));

    // Reset zeroes the bands and leaves the selection.
    clickAndWait(page.resetButton(), [&] { return eqParameter(0) == 0.5f; });
    EXPECT_EQ(parameters(), std::vector<float>(15, 0.5f));
    EXPECT_EQ(sliderValues(page), std::vector<double>(15, 0.0));
    EXPECT_TRUE(page.presetButton(2).getToggleState());
    // The reset button does not stay toggled after its click.
    EXPECT_FALSE(page.resetButton().getToggleState());
}

TEST_F(EqPanelTest, EachModelsFileGivesItsOwnPresets) {
    EqPanel page(*audio, *holder);
    // The table the page holds before any file is loaded; each model's file must replace it with
    // different gains.
    const auto flat = page.presetTable();
    for (const char* file : {"setting/eqk1.xml", "setting/eqk2.xml", "setting/eqk3.xml", "setting/eqk4.xml"}) {
        page.loadPresetFile(file);
        eq::EqPresetTable expected;
        ASSERT_EQ(eq::loadPresetFile(file, expected), "") << file;
        EXPECT_EQ(page.presetTable(), expected) << file;
        EXPECT_NE(page.presetTable(), flat) << file << ": voiced for the model";
    }
    page.loadPresetFile("setting/missing.xml");
    // After the missing file the table stays whatever was loaded last, and in any case it is not
    // empty.
    EXPECT_NE(page.presetTable(), eq::EqPresetTable{}) << "a missing file keeps the table";
}

TEST_F(EqPanelTest, TheLastSoundComesBackOnTheNextStart) {
    writeDataFile("setting/eqtest.xml", kPresetFile);
    {
        EqPanel page(*audio, *holder);
        showInWindow(page);
        auto& band = page.bandSlider(7);
        const auto top = band.getScreenPosition();
        // Drags from the 0 dB position to the 6 dB position, 15 pixels in from the slider's left
        // edge.
        pointer.drag(top + juce::Point<int>(15, static_cast<int>(band.getPositionOfValue(0.0))),
                     top + juce::Point<int>(15, static_cast<int>(band.getPositionOfValue(6.0))), 20);
        // The state key is written when the drag ends; the wait reads the file on disk, not the
        // in-memory store.
        ASSERT_TRUE(testloop::pumpUntil([&] { return diskValue(shell::keys::eqState).isNotEmpty(); }, 5s))
            << "stored at the drag's end";
        // A drag lands on whole pixels, so the value is only near 6.
        EXPECT_NEAR(band.getValue(), 6.0, 1.0);
    }
    const auto dragged = parameters();
    EXPECT_NE(dragged[7], 0.5f);
    // Wiping the component and reopening the settings means anything the next page restores must
    // come from the stored state.
    setAllParameters(0.5f);
    reopenSettings();
    {
        EqPanel page(*audio, *holder);
        EXPECT_EQ(parameters(), dragged);
        // The slider shows the restored parameter converted back to dB; for example 0.625 gives
        // 0.625*48-24 = 6.
        EXPECT_NEAR(page.bandSlider(7).getValue(), dragged[7] * 48.0 - 24.0, 1e-4);

        // A preset is the last sound too, without any drag after it.
        page.loadPresetFile("setting/eqtest.xml");
        showInWindow(page);
        clickAndWait(page.presetButton(2), [&] { return page.presetButton(2).getToggleState(); });
    }
    // Same wipe and reload; primary's all +3 must come back although no drag stored it.
    setAllParameters(0.5f);
    reopenSettings();
    EqPanel page(*audio, *holder);
    EXPECT_EQ(sliderValues(page), std::vector<double>(15, 3.0));
}

TEST_F(EqPanelTest, TheSwitchIsStoredAndOnlyAStoredOneStartsItOn) {
    {
        EqPanel page(*audio, *holder);
        showInWindow(page);
        // No stored switch value yet, so the EQ starts off.
        EXPECT_FALSE(audio->eqEnabled.load());
        clickAndWait(page.eqSwitch(), [&] { return audio->eqEnabled.load(); });
        EXPECT_EQ(diskValue(shell::keys::eqSwitch), "1");
        clickAndWait(page.eqSwitch(), [&] { return !audio->eqEnabled.load(); });
        juce::String value;
        // Turning the switch off keeps the key with an empty value rather than removing it.
        EXPECT_TRUE(storedOnDisk(home.settingsFile(), shell::keys::eqSwitch, value)) << "kept, empty";
        EXPECT_EQ(value, "");
    }
    // Only the exact text 1 starts the EQ on; an absent key, an empty value and 2 all start it
    // off.
    const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"", false}, {"1", true}, {"2", false}};
    for (auto [stored, on] : cases) {
        if (stored)
            shell::writeText(shell::keys::eqSwitch, stored);
        else
            shell::removeSetting(shell::keys::eqSwitch);
        // The device flag starts opposite to the expected state, so the check shows that the
        // page's constructor sets it in both directions.
        audio->eqEnabled = !on;
        EqPanel page(*audio, *holder);
        EXPECT_EQ(page.eqSwitch().getToggleState(), on) << (stored ? stored : "absent");
        EXPECT_EQ(audio->eqEnabled.load(), on) << (stored ? stored : "absent");
    }
}

TEST_F(EqPanelTest, AUserSlotKeepsItsSoundAndItsName) {
    writeDataFile("setting/eqtest.xml", kPresetFile);
    {
        EqPanel page(*audio, *holder);
        page.loadPresetFile("setting/eqtest.xml");
        showInWindow(page);
        // Before a user slot is chosen, Save is hidden and the slot's name editor is disabled.
        EXPECT_FALSE(page.saveButton().isVisible());
        EXPECT_FALSE(page.nameEditor(2).isEnabled());

        // A slot never saved starts flat.
        clickAndWait(page.presetButton(0), [&] { return page.presetButton(0).getToggleState(); });
        // Choosing slot 2 clears the preset selection and loads its stored state, flat at 0.5
        // because it was never saved. Only that slot's name editor becomes editable.
        clickAndWait(page.slotBar(2), [&] { return page.currentDiySlot() == 2; });
        EXPECT_EQ(parameters(), std::vector<float>(15, 0.5f));
        EXPECT_EQ(presetTogglesOn(page), 0);
        EXPECT_TRUE(page.saveButton().isVisible());
        EXPECT_TRUE(page.nameEditor(2).isEnabled());
        EXPECT_FALSE(page.nameEditor(1).isEnabled());
        EXPECT_EQ(page.slotBar(2).findColour(juce::TextButton::buttonColourId), juce::Colour(0xFF0066FF));

        // Shape it with the primary preset's values, name it, save it.
        holder->setParameter(components::ComponentSlot::eq, 4, 0.75f);
        pointer.click(RealPointer::centreOf(page.nameEditor(2)));
        for (const char* key : {"b", "a", "s", "s"}) pointer.pressKey(key);
        ASSERT_TRUE(testloop::pumpUntil([&] { return page.nameEditor(2).getText() == "bass"; }, 5s));
        // Slot 2's name and state are kept under index 1 of the key arrays.
        clickAndWait(page.saveButton(), [&] { return diskValue(shell::keys::diyEqName[1]) == "bass"; });
        EXPECT_TRUE(diskValue(shell::keys::diyEqState[1]).isNotEmpty());
        EXPECT_FALSE(page.saveButton().getToggleState());

        // Away and back: the slot's sound returns.
        clickAndWait(page.presetButton(1), [&] { return page.currentDiySlot() == 0; });
        EXPECT_FALSE(page.saveButton().isVisible());
        EXPECT_FLOAT_EQ(eqParameter(4), 0.5f);
        clickAndWait(page.slotBar(2), [&] { return page.currentDiySlot() == 2; });
        EXPECT_FLOAT_EQ(eqParameter(4), 0.75f);
        // The 12 dB is clamped to the slider's +10 end while the component keeps 0.75.
        EXPECT_EQ(page.bandSlider(4).getValue(), 10.0); // 12 dB, shown at the slider's end
    }
    reopenSettings();
    {
        EqPanel page(*audio, *holder);
        // The stored name is read when the page is built, before it is shown.
        EXPECT_EQ(page.nameEditor(2).getText(), "bass");
        showInWindow(page);
        clickAndWait(page.slotBar(2), [&] { return page.currentDiySlot() == 2; });
        EXPECT_FLOAT_EQ(eqParameter(4), 0.75f);

        // Clearing the name and saving removes the key: the placeholder shows again.
        pointer.click(RealPointer::centreOf(page.nameEditor(2)));
        // Control+A selects the whole name so that BackSpace clears it.
        pointer.pressKey("a", {"Control_L"});
        pointer.pressKey("BackSpace");
        ASSERT_TRUE(testloop::pumpUntil([&] { return page.nameEditor(2).isEmpty(); }, 5s));
        juce::String value;
        // Unlike the switch, saving an empty name removes the name key from the file rather than
        // storing it empty.
        clickAndWait(page.saveButton(),
                     [&] { return !storedOnDisk(home.settingsFile(), shell::keys::diyEqName[1], value); });
    }
    reopenSettings();
    EqPanel page(*audio, *holder);
    EXPECT_TRUE(page.nameEditor(2).isEmpty());
    // With no stored name, the editor shows slot 2's placeholder from the language strings.
    EXPECT_EQ(page.nameEditor(2).getTextToShowWhenEmpty(), shell::languageString(shell::TextId::EqualiserSlot2Placeholder));
}

} // namespace
