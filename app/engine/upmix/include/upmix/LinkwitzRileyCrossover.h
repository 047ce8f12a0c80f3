#pragma once
// Second-order Linkwitz-Riley split of one channel: a low pass and a high pass,
// each two critically damped first-order sections folded into one biquad,
// designed by the bilinear transform with the corner prewarped. The high band
// minus the low band is an all-pass, which is why the engine carries the low
// band negated. Double precision: at 70 Hz and 48 kHz the poles sit within
// 1e-2 of the unit circle, where single precision would colour the bass.
namespace headset::upmix {

struct BiquadCoefficients {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

class LinkwitzRileyCrossover {
public:
    // Both filters for corner frequency f at rate fs (0 < f < fs / 2).
    static void design(double frequency, double sampleRate, BiquadCoefficients& lowPass,
                       BiquadCoefficients& highPass);

    void setCoefficients(const BiquadCoefficients& lowPass, const BiquadCoefficients& highPass) {
        lp_ = lowPass;
        hp_ = highPass;
    }
    void reset() { lowState_[0] = lowState_[1] = highState_[0] = highState_[1] = 0.0; }

    // Transposed direct form II.
    void process(double x, double& low, double& high) {
        low = lp_.b0 * x + lowState_[0];
        lowState_[0] = lp_.b1 * x - lp_.a1 * low + lowState_[1];
        lowState_[1] = lp_.b2 * x - lp_.a2 * low;
        high = hp_.b0 * x + highState_[0];
        highState_[0] = hp_.b1 * x - hp_.a1 * high + highState_[1];
        highState_[1] = hp_.b2 * x - hp_.a2 * high;
    }

private:
    BiquadCoefficients lp_, hp_;
    double lowState_[2] = {0, 0};
    double highState_[2] = {0, 0};
};

} // namespace headset::upmix
