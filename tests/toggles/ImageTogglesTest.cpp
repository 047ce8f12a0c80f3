// The four image toggles as a person meets them: in a window, clicked with
// the pointer, showing the picture of their state and a white caption.
#include "MessageLoop.h"
#include "RealPointer.h"

#include "platform/DataFolder.h"
#include "shell/DataFiles.h"
#include "toggles/EQToggle.h"
#include "toggles/EngineToggle.h"
#include "toggles/MicToggle.h"
#include "toggles/MyToggle.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using testinput::RealPointer;
using toggles::ImageToggle;

struct ToggleCase {
    const char* name;
    std::function<std::unique_ptr<ImageToggle>()> make;
    juce::Rectangle<int> bounds; // as the pages place them
    const char* onFile;          // nullptr: built-in images
    const char* offFile;
};

const ToggleCase kCases[] = {
    {"EQToggle", [] { return std::make_unique<toggles::EQToggle>(); }, {0, 0, 80, 36}, toggles::EQToggle::onImageFile, toggles::EQToggle::offImageFile},
    {"MyToggle", [] { return std::make_unique<toggles::MyToggle>(); }, {0, 0, 150, 26}, toggles::MyToggle::onImageFile, toggles::MyToggle::offImageFile},
    {"MicToggle", [] { return std::make_unique<toggles::MicToggle>(); }, {0, 0, 111, 61}, toggles::MicToggle::onImageFile, toggles::MicToggle::offImageFile},
    {"EngineToggle", [] { return std::make_unique<toggles::EngineToggle>(); }, {0, 0, 193, 40}, nullptr, nullptr},
};

// Records what a listener sees: the state at each click.
struct ClickLog : juce::Button::Listener {
    std::vector<bool> states;
    void buttonClicked(juce::Button* b) override { states.push_back(b->getToggleState()); }
};

class ImageTogglesTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    void SetUp() override { platform::DataFolder::setApplication(platform::DataFolder(BUILT_APP_DIR, "/nonexistent")); }
    void TearDown() override { platform::DataFolder::resetApplication(); }
};

juce::Image snapshot(juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f); }

bool isWhite(juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240; }

int whitePixelsIn(const juce::Image& image, juce::Rectangle<int> area) {
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) count += isWhite(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

TEST_F(ImageTogglesTest, PointerClicksFlipTheStateBeforeListenersHear) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.isAvailable());
    for (const auto& c : kCases) {
        juce::Component window;
        auto toggle = c.make();
        ClickLog log;
        toggle->addListener(&log);
        toggle->setBounds(c.bounds);
        window.addAndMakeVisible(*toggle);
        window.setBounds(100, 100, 300, 120);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        ASSERT_TRUE(RealPointer::waitUntilShowing(*toggle)) << c.name;

        EXPECT_EQ(toggle->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor)) << c.name;
        pointer.click(RealPointer::centreOf(*toggle));
        ASSERT_TRUE(testloop::pumpUntil([&] { return log.states.size() == 1; }, std::chrono::seconds(5))) << c.name;
        pointer.click(RealPointer::centreOf(*toggle));
        ASSERT_TRUE(testloop::pumpUntil([&] { return log.states.size() == 2; }, std::chrono::seconds(5))) << c.name;
        EXPECT_EQ(log.states, (std::vector<bool>{true, false})) << c.name;
        toggle->removeListener(&log);
    }
}

TEST_F(ImageTogglesTest, PictureOfTheStateInItsBoxAndWhiteCaptionInItsArea) {
    for (const auto& c : kCases) {
        auto toggle = c.make();
        toggle->setBounds(c.bounds);
        toggle->setButtonText("Game");
        const auto& layout = toggle->layout();

        for (bool on : {true, false}) {
            toggle->setToggleState(on, juce::dontSendNotification);
            const juce::Image& picture = on ? toggle->onImage() : toggle->offImage();
            ASSERT_TRUE(picture.isValid()) << c.name;
            EXPECT_EQ(picture.getBounds().getWidth(), layout.imageBox.getWidth()) << c.name << ": picture at its box size";
            EXPECT_EQ(picture.getBounds().getHeight(), layout.imageBox.getHeight()) << c.name;
            if (c.onFile != nullptr) {
                EXPECT_EQ(picture.getWidth(), shell::loadDataImage(on ? c.onFile : c.offFile).getWidth()) << c.name;
            }

            // Away from the caption, the button shows its picture unchanged.
            const juce::Image shot = snapshot(*toggle);
            const auto probe = layout.imageBox.withTrimmedTop(layout.imageBox.getHeight() * 3 / 4).getCentre();
            const auto expected = picture.getPixelAt(probe.x, probe.y);
            const auto seen = shot.getPixelAt(probe.x, probe.y);
            const int distance = std::abs(expected.getRed() - seen.getRed()) +
                                 std::abs(expected.getGreen() - seen.getGreen()) +
                                 std::abs(expected.getBlue() - seen.getBlue()) +
                                 std::abs(expected.getAlpha() - seen.getAlpha());
            EXPECT_LE(distance, 4) << c.name << (on ? " on" : " off") << " at " << probe.x << "," << probe.y;
            EXPECT_GT(whitePixelsIn(shot, layout.textArea), 10) << c.name << ": the caption is drawn";
        }
    }
}

TEST_F(ImageTogglesTest, MissingPicturesLeaveTheCaptionOnly) {
    platform::DataFolder::setApplication(platform::DataFolder("/nonexistent/installed", "/nonexistent/user"));
    for (const auto& c : kCases) {
        if (c.onFile == nullptr) continue;
        auto toggle = c.make();
        toggle->setBounds(c.bounds);
        toggle->setButtonText("ENC");
        EXPECT_FALSE(toggle->onImage().isValid()) << c.name;
        const juce::Image shot = snapshot(*toggle);
        EXPECT_GT(whitePixelsIn(shot, toggle->layout().textArea), 10) << c.name;
        const auto corner = toggle->layout().imageBox.getTopLeft();
        EXPECT_EQ(shot.getPixelAt(corner.x, corner.y).getAlpha(), 0) << c.name << ": no picture drawn";
    }
}

} // namespace
