#pragma once
// The image toggle of the preset buttons of the equaliser page and its reset and save buttons.
#include "toggles/ImageToggle.h"

namespace headset::toggles {

class EQToggle : public ImageToggle {
public:
    static constexpr const char* onImageFile = "imgs/eq/eq-btn-on.png";
    static constexpr const char* offImageFile = "imgs/eq/eq-btn-off.png";

    EQToggle();
    ~EQToggle() override;
};

} // namespace headset::toggles
