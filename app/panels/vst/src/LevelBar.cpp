/*
 * Clamps the level to 0..1 and fills that share of the dark bar in blue from the left.
 */
#include "vst/LevelBar.h"

namespace headset::vst {

void LevelBar::setLevel(double level) {
    level = juce::jlimit(0.0, 1.0, level);
    if (level == shown) return;
    shown = level;
    repaint();
}

void LevelBar::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(0xFF1B1D20));
    g.setColour(juce::Colour(0xFF0066FF));
    // For example, level 0.25 on a 160-wide bar fills 40 pixels.
    g.fillRect(getLocalBounds().withWidth(juce::roundToInt(shown * getWidth())));
}

} // namespace headset::vst
