// The 7.1 page on its own with a real audio device manager and settings
// store, clicked through the X server: the switch and the sizes reach the
// manager's surroundMode and the surround processor's output gain, persist
// in the settings file and come back on the next start; what a stored value
// outside the rules gives; and the pictures a person sees.
#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealPointer.h"
#include "shell/AppSettings.h"
#include "shell/DataFiles.h"
#include "shell/SettingsKeys.h"
#include "surround/SurroundGainState.h"
#include "v71/V71Panel.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using testinput::RealPointer;
using v71::V71Panel;

// Reads the process-wide processor gain; the tests expect it to equal the chosen size's value as a
// float (small gives 1.0f).
float outputGain() { return surround::surroundOutputGain.load(); }

// The stored text of a key as the settings file on disk holds it (nullptr
// representation: absent).
juce::String storedOnDisk(const juce::File& file, const char* key, bool& present) {
    // doNotSave keeps the read from ever writing the file back.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    juce::PropertiesFile onDisk(file, options);
    // getValue returns an empty string both for an empty value and for a missing key, so present
    // is what tells the two apart.
    present = onDisk.containsKey(key);
    return onDisk.getValue(key);
}

// Samples every third pixel in both directions, so a 150 by 150 image checks 50 by 50 = 2500
// pixels; an invalid first image or a size mismatch fails at once.
bool samePixels(const juce::Image& a, const juce::Image& b) {
    if (!a.isValid() || a.getBounds() != b.getBounds()) return false;
    for (int y = 0; y < a.getHeight(); y += 3)
        for (int x = 0; x < a.getWidth(); x += 3)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
    return true;
}

class V71PanelTest : public panelstest::PanelFixture {
protected:
    void click(juce::Component& c) {
        pointer.click(RealPointer::centreOf(c));
    }
    RealPointer pointer;
};

// The first block starts from defaults and turns the switch on, then picks big and then small. The
// second block clears the process-wide state and reopens the store, so whatever the new page shows
// can only come from the settings file.
TEST_F(V71PanelTest, SwitchAndSizesReachTheProcessorAndComeBackOnTheNextStart) {
    ASSERT_TRUE(pointer.isAvailable());
    {
        V71Panel page(*audio);
        showInWindow(page);
        EXPECT_EQ(audio->surroundMode.load(), devicemanager::SurroundMode::Off);
        EXPECT_EQ(page.surroundType(), V71Panel::medium);
        EXPECT_EQ(outputGain(), 2.0f);

        click(page.surroundSwitch());
        // The click travels through the X server and reaches the page later, so the test pumps the
        // loop until the mode changes, for up to 5 s.
        ASSERT_TRUE(testloop::pumpUntil([&] { return audio->surroundMode.load() == devicemanager::SurroundMode::Surround; }, 5s));
        EXPECT_TRUE(samePixels(page.centrePicture().getImage(), shell::loadDataImage("img2/v71/71-center-enable.png")));

        // Small is clicked last, which is the size the second block expects the next start to
        // restore.
        for (int t : {V71Panel::big, V71Panel::small}) {
            click(page.sizeButton(t));
            ASSERT_TRUE(testloop::pumpUntil([&] { return page.surroundType() == t; }, 5s));
            EXPECT_EQ(outputGain(), static_cast<float>(t));
            // Written at once, not after the store's save delay.
            bool present = false;
            EXPECT_EQ(storedOnDisk(home.settingsFile(), shell::keys::surroundType, present), juce::String(t));
        }
        bool present = false;
        EXPECT_EQ(storedOnDisk(home.settingsFile(), shell::keys::surroundSwitch, present), "1");
    }
    // Neither the gain global nor the manager's mode belongs to the settings store, so
    // reopenSettings alone would leave the first block's values in place.
    surround::resetSurroundGains();
    audio->surroundMode = devicemanager::SurroundMode::Off;
    reopenSettings();
    {
        V71Panel page(*audio);
        EXPECT_TRUE(page.surroundSwitch().getToggleState());
        EXPECT_EQ(audio->surroundMode.load(), devicemanager::SurroundMode::Surround);
        EXPECT_EQ(page.surroundType(), V71Panel::small);
        EXPECT_EQ(outputGain(), 1.0f);

        showInWindow(page);
        click(page.surroundSwitch());
        ASSERT_TRUE(testloop::pumpUntil([&] { return audio->surroundMode.load() == devicemanager::SurroundMode::Off; }, 5s));
        bool present = false;
        EXPECT_EQ(storedOnDisk(home.settingsFile(), shell::keys::surroundSwitch, present), "");
        // Storing an empty value rather than removing the key is what the present flag from
        // storedOnDisk checks.
        EXPECT_TRUE(present) << "switching off stores an empty value, it does not remove the key";
        EXPECT_TRUE(samePixels(page.centrePicture().getImage(), shell::loadDataImage("img2/v71/71-center.png")));
    }
    // A third start checks that the stored off is restored as off and leaves the manager's mode
    // Off.
    reopenSettings();
    V71Panel page(*audio);
    EXPECT_FALSE(page.surroundSwitch().getToggleState());
    EXPECT_EQ(audio->surroundMode.load(), devicemanager::SurroundMode::Off);
}

// Each case writes the given values or removes the keys. The gain is set to 3.0 and the mode to
// Surround first, so the page must set Off, medium and 2.0 itself. For example, "yes"/"big" reads
// as neither on nor a valid size.
TEST_F(V71PanelTest, StoredValuesOutsideTheRulesStartOffAtMedium) {
    struct Case {
        const char* switchValue; // nullptr: absent
        const char* typeValue;
    };
    const Case cases[] = {{nullptr, nullptr}, {"2", "0"}, {"", "4"}, {"yes", "big"}, {"0", "-1"}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.switchValue ? c.switchValue : "absent") + "/" +
                                 (c.typeValue ? c.typeValue : "absent");
        for (auto [key, value] : {std::pair{shell::keys::surroundSwitch, c.switchValue},
                                  std::pair{shell::keys::surroundType, c.typeValue}}) {
            if (value)
                shell::writeText(key, value);
            else
                shell::removeSetting(key);
        }
        surround::surroundOutputGain = 3.0f;
        audio->surroundMode = devicemanager::SurroundMode::Surround;
        V71Panel page(*audio);
        EXPECT_FALSE(page.surroundSwitch().getToggleState()) << name;
        EXPECT_EQ(audio->surroundMode.load(), devicemanager::SurroundMode::Off) << name;
        EXPECT_EQ(page.surroundType(), V71Panel::medium) << name;
        EXPECT_EQ(outputGain(), 2.0f) << name;
    }
}

TEST_F(V71PanelTest, AfterTheHeadsetConnectsASwitchThatShowsOnRunsTheSurroundAgain) {
    for (bool on : {true, false}) {
        shell::writeSwitch(shell::keys::surroundSwitch, on);
        V71Panel page(*audio);
        // Overwrites the mode after construction; reapplySwitch must switch Surround back on only
        // when the stored switch is on, and otherwise leave the mode as it is.
        audio->surroundMode = devicemanager::SurroundMode::PlainPlaybackStage; // what the arrival sets
        page.reapplySwitch();
        EXPECT_EQ(audio->surroundMode.load(), on ? devicemanager::SurroundMode::Surround
                                                 : devicemanager::SurroundMode::PlainPlaybackStage)
            << on;
    }
}

// The selected size (medium by default) shows its lit picture as its normal image, while big shows
// the plain picture until the pointer is over it.
TEST_F(V71PanelTest, TheSelectedSizeIsAlwaysLitAndAnOtherLightsUnderThePointer) {
    V71Panel page(*audio);
    showInWindow(page);
    const auto lit = shell::loadDataImage("img2/v71/71-big-enable.png");
    const auto plain = shell::loadDataImage("img2/v71/71-big.png");
    ASSERT_TRUE(lit.isValid() && plain.isValid());
    auto& big = page.sizeButton(V71Panel::big);
    auto& medium = page.sizeButton(V71Panel::medium);

    // Moving the pointer onto the switch first makes sure the pointer is not over big from an
    // earlier position before the normal state is checked.
    pointer.moveTo(RealPointer::centreOf(page.surroundSwitch()));
    ASSERT_TRUE(testloop::pumpUntil([&] { return !big.isOver(); }, 5s));
    EXPECT_TRUE(samePixels(big.getNormalImage(), plain));
    EXPECT_TRUE(samePixels(big.getOverImage(), lit));
    EXPECT_TRUE(samePixels(medium.getNormalImage(), shell::loadDataImage("img2/v71/71-medium-enable.png")));

    // What the screen shows: the picture drawn centred at its own size.
    const auto centre = juce::Rectangle<int>(0, 0, 150, 150).getCentre();
    // The sample point is (75, 75), the centre of a 150 by 150 area. Because the picture is drawn
    // centred at its own size, it lines up with the centre pixel of the image file.
    auto shownAtCentre = [&] {
        return big.createComponentSnapshot(big.getLocalBounds()).getPixelAt(centre.x, centre.y);
    };
    const auto plainCentre = shownAtCentre();
    pointer.moveTo(RealPointer::centreOf(big));
    ASSERT_TRUE(testloop::pumpUntil([&] { return big.isOver(); }, 5s));
    EXPECT_EQ(shownAtCentre(), lit.getPixelAt(lit.getWidth() / 2, lit.getHeight() / 2));
    EXPECT_NE(shownAtCentre(), plainCentre) << "the picture changes under the pointer";
}

} // namespace
