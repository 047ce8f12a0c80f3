#pragma once
// The engine switch: a larger switch whose two pictures are built into the
// program (no files), with an 18-pixel caption fitted on one line.
#include "toggles/ImageToggle.h"

namespace headset::toggles {

class EngineToggle : public ImageToggle {
public:
    EngineToggle();
    ~EngineToggle() override;
};

} // namespace headset::toggles
