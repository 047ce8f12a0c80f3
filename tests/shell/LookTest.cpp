// The main look: the ring around slider thumbs, and the interface typeface
// that draws Chinese and Latin texts with real glyphs.
#include "ScopedDataFolder.h"

#include "artwork/InterfaceTypeface.h"
#include "shell/LanguageTables.h"
#include "shell/LookSetup.h"
#include "shell/MainLook.h"

#include <iostream>

#include <gtest/gtest.h>

using namespace headset;

namespace {

class LookTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

// A vertical slider at its middle value painted with look; the pixel on the
// thumb's edge, where the ring lies.
juce::Colour thumbEdgePixel(juce::LookAndFeel& look, juce::Slider::SliderStyle style) {
    juce::Slider slider(style, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&look);
    slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xFF0066FF));
    slider.setBounds(0, 0, 40, 200);
    slider.setRange(0.0, 100.0);
    slider.setValue(50.0, juce::dontSendNotification);
    juce::Image image(juce::Image::ARGB, 40, 200, true);
    {
        juce::Graphics g(image);
        slider.paintEntireComponent(g, false);
    }
    slider.setLookAndFeel(nullptr);
    const int y = static_cast<int>(slider.getPositionOfValue(50.0));
    const int radius = look.getSliderThumbRadius(slider) / 2;
    return image.getPixelAt(20 - radius, y);
}

TEST_F(LookTest, RoundThumbsGetABrownRingOthersDoNot) {
    shell::MainLook main;
    juce::LookAndFeel_V4 plain;
    const juce::Colour brown = shell::MainLook::thumbRingColour;

    const juce::Colour ringed = thumbEdgePixel(main, juce::Slider::LinearVertical);
    EXPECT_LT(std::abs(ringed.getRed() - brown.getRed()) + std::abs(ringed.getBlue() - brown.getBlue()), 60)
        << ringed.toDisplayString(true).toStdString();
    const juce::Colour bare = thumbEdgePixel(plain, juce::Slider::LinearVertical);
    EXPECT_GT(bare.getBlue(), 150) << "the plain look shows the blue thumb there: " << bare.toDisplayString(true).toStdString();

    juce::Slider slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setBounds(0, 0, 40, 200);
    using Style = juce::Slider::SliderStyle;
    for (auto style : {Style::LinearBar, Style::LinearBarVertical, Style::TwoValueHorizontal, Style::TwoValueVertical})
        EXPECT_TRUE(main.roundThumbArea(0, 0, 40, 200, 100.0f, style, slider).isEmpty()) << static_cast<int>(style);
    for (auto style : {Style::LinearHorizontal, Style::LinearVertical, Style::ThreeValueVertical})
        EXPECT_FALSE(main.roundThumbArea(0, 0, 40, 200, 100.0f, style, slider).isEmpty()) << static_cast<int>(style);
}

// True when face draws c as its missing-glyph shape (the box) or as nothing.
bool drawsAsBox(juce::Typeface& face, juce::juce_wchar c) {
    juce::Path shape, missing;
    face.getOutlineForGlyph(static_cast<int>(c), shape);
    face.getOutlineForGlyph(0x10FFFD, missing);
    return shape.isEmpty() || shape.toString() == missing.toString();
}

// The characters of texts that face draws as boxes.
juce::String boxedCharacters(juce::Typeface& face, const juce::StringArray& texts) {
    juce::String boxed;
    for (const auto& text : texts) {
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
            if (!juce::CharacterFunctions::isWhitespace(*p) && drawsAsBox(face, *p)) boxed << juce::String::charToString(*p);
        }
    }
    return boxed;
}

TEST_F(LookTest, EveryShippedTextHasGlyphsInTheInterfaceTypeface) {
    shelltest::ScopedDataFolder folders;
    const juce::File source(DATA_SOURCE_DIR);
    folders.install("setting/lang.xml", source.getChildFile("setting/lang.xml").loadFileAsString());
    shell::LanguageTables tables;
    tables.load();
    ASSERT_FALSE(tables.chineseTexts().isEmpty());
    juce::StringArray all(tables.chineseTexts());
    all.addArray(tables.englishTexts());
    for (const char* fixed : {"简体中文", "English", "Setting", "ENC", "Show Main Window", "Exit", "当前效果:"})
        all.add(juce::String::fromUTF8(fixed));

    // JUCE's own default face here has no Chinese glyphs: the fault this
    // fixes (shown, not required: another machine's default face may have).
    if (auto standard = juce::Font::getDefaultTypefaceForFont(juce::Font(15.0f)))
        std::cout << "boxes in JUCE's default face: " << boxedCharacters(*standard, tables.chineseTexts()).length() << '\n';

    shell::MainLook look;
    ASSERT_TRUE(shell::installInterfaceTypeface(look));
    const auto face = artwork::InterfaceTypeface::get();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(juce::Font(15.0f).getTypefacePtr(), face) << "components resolve the default font to the interface face";
    EXPECT_EQ(boxedCharacters(*face, all), "");
    EXPECT_TRUE(drawsAsBox(*face, 0x0378)) << "an unassigned code point shows as the box";
}

} // namespace
