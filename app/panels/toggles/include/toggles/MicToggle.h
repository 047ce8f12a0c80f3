#pragma once
// The image toggle of the voice effect buttons of the microphone page.
#include "toggles/ImageToggle.h"

namespace headset::toggles {

class MicToggle : public ImageToggle {
public:
    static constexpr const char* onImageFile = "imgs/mic/mic-btn-on.png";
    static constexpr const char* offImageFile = "imgs/mic/mic-btn-off.png";

    MicToggle();
    ~MicToggle() override;
};

} // namespace headset::toggles
