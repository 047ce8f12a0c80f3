#pragma once

#include <algorithm>

namespace headset::manipulator {

// Linear cross-fade weight between a module's input (0) and its processed
// output (1). A module whose settings are neutral fades out and is then
// skipped altogether, which makes the neutral voice an exact bypass; when its
// settings leave neutral it fades back in, so switching never clicks.
class EngageFade {
public:
    void prepare(double sampleRate, double fadeMs) {
        step_ = static_cast<float>(1000.0 / (fadeMs * sampleRate));
    }
    void setEngaged(bool engaged) { target_ = engaged ? 1.0f : 0.0f; }
    void jumpToTarget() { value_ = target_; }
    // True while the module's output is not needed at all.
    bool isIdle() const { return value_ == 0.0f && target_ == 0.0f; }
    // True when the module just became idle or is starting from idle: its
    // state should be cleared before it is used again.
    bool isStartingFromIdle() const { return value_ == 0.0f && target_ == 1.0f; }
    float next() {
        if (value_ < target_)
            value_ = std::min(target_, value_ + step_);
        else if (value_ > target_)
            value_ = std::max(target_, value_ - step_);
        return value_;
    }
    float value() const { return value_; }

private:
    float value_ = 0.0f;
    float target_ = 0.0f;
    float step_ = 1.0f;
};

} // namespace headset::manipulator
