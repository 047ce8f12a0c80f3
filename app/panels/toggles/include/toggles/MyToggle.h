#pragma once
// The image toggle of the on/off switches of the pages: a switch picture with its caption to the right.
#include "toggles/ImageToggle.h"

namespace headset::toggles {

class MyToggle : public ImageToggle {
public:
    static constexpr const char* onImageFile = "imgs/btns/btn-on.png";
    static constexpr const char* offImageFile = "imgs/btns/btn-off.png";
    // The picture (0..60) and the caption (65..160) together: pages give the
    // switch at least this width, or the caption is cut at their edge.
    static constexpr int kDrawnWidth = 160;

    MyToggle();
    ~MyToggle() override;
};

} // namespace headset::toggles
