/*
 * Loads both pictures from the data folder and lays the picture and a centred 15-point caption
 * over the same 76 by 36 box.
 */
#include "toggles/EQToggle.h"

#include "shell/DataFiles.h"

namespace headset::toggles {

EQToggle::EQToggle()
    : ImageToggle(shell::loadDataImage(onImageFile), shell::loadDataImage(offImageFile),
                  {{0, 0, 76, 36}, {0, 0, 76, 36}, juce::Justification::centred, 15.0f, false}) {}

EQToggle::~EQToggle() = default;

} // namespace headset::toggles
