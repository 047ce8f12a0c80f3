/*
 * Prepares the looks at start-up. Colours go to the main look and to JUCE's default look, and the
 * interface typeface is made the default face of both.
 */
#include "shell/LookSetup.h"

#include "artwork/InterfaceTypeface.h"
#include "artwork/Palette.h"

namespace headset::shell {

void applyColourSettings(MainLook& look) {
    using artwork::palette::background;
    // The scheme is copied, edited and set back. The per-ID colours come after setColourScheme,
    // which resets every colour from the scheme and would otherwise overwrite them.
    auto scheme = look.getCurrentColourScheme();
    scheme.setUIColour(juce::LookAndFeel_V4::ColourScheme::windowBackground, background);
    scheme.setUIColour(juce::LookAndFeel_V4::ColourScheme::widgetBackground, background);
    scheme.setUIColour(juce::LookAndFeel_V4::ColourScheme::menuBackground, background);
    look.setColourScheme(scheme);
    look.setColour(juce::ComboBox::backgroundColourId, background);
    look.setColour(juce::PopupMenu::backgroundColourId, background);
    look.setColour(juce::TextButton::buttonColourId, background);

    // The default look is a separate object; components with no look of their own use it.
    auto& standard = juce::LookAndFeel::getDefaultLookAndFeel();
    standard.setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xFFFFFFFF));
    standard.setColour(juce::TooltipWindow::outlineColourId, juce::Colour(0xFFFFFFFF));
    standard.setColour(juce::TooltipWindow::textColourId, juce::Colour(0xFF808080));
}

bool installInterfaceTypeface(juce::LookAndFeel& look) {
    const auto face = artwork::InterfaceTypeface::get();
    // Without a face, neither look is changed.
    if (face == nullptr) return false;
    look.setDefaultSansSerifTypeface(face);
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface(face);
    // Fonts resolved before this point keep their old face otherwise.
    juce::Typeface::clearTypefaceCache();
    return true;
}

} // namespace headset::shell
