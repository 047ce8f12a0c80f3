/*
 * Loads both pictures from the data folder and lays the picture and a centred 15-point caption
 * over the same 111 by 61 box.
 */
#include "toggles/MicToggle.h"

#include "shell/DataFiles.h"

namespace headset::toggles {

MicToggle::MicToggle()
    : ImageToggle(shell::loadDataImage(onImageFile), shell::loadDataImage(offImageFile),
                  {{0, 0, 111, 61}, {0, 0, 111, 61}, juce::Justification::centred, 15.0f, false}) {}

MicToggle::~MicToggle() = default;

} // namespace headset::toggles
