#pragma once

#include <cmath>

namespace headset::manipulator {

// Exponential glide towards a target, one step per call of next(). It lands
// exactly on the target once within `snap` of it, so a parameter that returns
// to its neutral value really is neutral again (exact bypass is possible).
class OnePoleSmoother {
public:
    // timeConstantMs: time to cover 63 % of a jump; `stepsPerSecond` is the
    // rate at which next() is called (sample rate, or sample rate / sub-block).
    void prepare(double stepsPerSecond, double timeConstantMs, float snap) {
        coefficient_ = static_cast<float>(1.0 - std::exp(-1000.0 / (timeConstantMs * stepsPerSecond)));
        snap_ = snap;
    }
    void setTarget(float target) { target_ = target; }
    void jumpTo(float value) { value_ = target_ = value; }
    float next() {
        if (value_ != target_) {
            value_ += coefficient_ * (target_ - value_);
            if (std::fabs(target_ - value_) <= snap_)
                value_ = target_;
        }
        return value_;
    }
    float value() const { return value_; }
    float target() const { return target_; }
    bool isSettled() const { return value_ == target_; }

private:
    float value_ = 0.0f;
    float target_ = 0.0f;
    float coefficient_ = 1.0f;
    float snap_ = 1e-6f;
};

} // namespace headset::manipulator
