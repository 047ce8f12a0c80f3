/*
 * Builds the about window's content once, at construction. It holds three left-aligned labels and
 * a link whose caption and address come from the active language table, laid out at fixed
 * positions over a dark fill. Later language changes don't relabel it.
 */
#include "dialogs/AboutContent.h"

#include "shell/Language.h"

namespace headset::dialogs {
namespace {
// The texts of lines_, in order. The loop indexes both arrays, so this needs exactly three
// entries.
constexpr shell::TextId lineTexts[] = {shell::TextId::AboutLine1, shell::TextId::AboutLine2, shell::TextId::AboutLine3};
} // namespace

AboutContent::AboutContent() {
    for (size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].setText(shell::languageString(lineTexts[i]), juce::dontSendNotification);
        lines_[i].setJustificationType(juce::Justification::left);
        addAndMakeVisible(lines_[i]);
    }
    link_.setButtonText(shell::languageString(shell::TextId::AboutLinkText));
    link_.setURL(juce::URL(shell::languageString(shell::TextId::WebAddress)));
    link_.setJustificationType(juce::Justification::left);
    addAndMakeVisible(link_);
    setSize(width, height);
}

void AboutContent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xFF202020)); }

void AboutContent::resized() {
    lines_[0].setBounds(20, 40, 200, 20);
    lines_[1].setBounds(20, 80, 200, 20);
    // The third line is narrower so the link, starting at x 170, shares its row.
    lines_[2].setBounds(20, 120, 150, 20);
    // Reaches past the right edge: the link's text starts at 170 and the
    // window shows its first 130 pixels.
    link_.setBounds(170, 120, 200, 20);
}

} // namespace headset::dialogs
