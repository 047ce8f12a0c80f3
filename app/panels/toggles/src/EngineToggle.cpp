/*
 * Builds the engine switch from built-in pictures: a 100 by 40 picture, with its caption fitted
 * into the 93 pixels to its right.
 */
#include "toggles/EngineToggle.h"

#include "artwork/ImageSet.h"

namespace headset::toggles {

EngineToggle::EngineToggle()
    : ImageToggle(artwork::engineToggleImage(true), artwork::engineToggleImage(false),
                  {{0, 0, 100, 40}, {100, 0, 93, 40}, juce::Justification::centredLeft, 18.0f, true}) {}

EngineToggle::~EngineToggle() = default;

} // namespace headset::toggles
