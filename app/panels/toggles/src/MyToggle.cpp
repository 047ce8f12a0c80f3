/*
 * The switch picture fills 60 by 26 at the left; the caption starts at x 65 and is 160 - 65 = 95
 * pixels wide, left-aligned.
 */
#include "toggles/MyToggle.h"

#include "shell/DataFiles.h"

namespace headset::toggles {

MyToggle::MyToggle()
    : ImageToggle(shell::loadDataImage(onImageFile), shell::loadDataImage(offImageFile),
                  {{0, 0, 60, 26}, {65, 0, kDrawnWidth - 65, 26}, juce::Justification::centredLeft, 15.0f, false}) {}

MyToggle::~MyToggle() = default;

} // namespace headset::toggles
