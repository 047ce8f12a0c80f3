#pragma once

#include <array>
#include <cstddef>

namespace headset::eq2 {

constexpr std::size_t kNumBands = 15;

// Slider gains span -24..+24 dB; a normalised parameter value v in 0..1 maps
// to v * 48 - 24 dB, so 0.5 is 0 dB.
constexpr double kMinGainDb = -24.0;
constexpr double kMaxGainDb = 24.0;

// One band of the graphic equaliser: the frequency its slider sets, and the
// quality factor of the peaking section that serves it.
struct Band {
    double centreHz;
    double q;
};

// The bands roughly follow the 2/3-octave series up to 10 kHz; their
// sections (Q 1.6, about 0.9 octave wide) overlap their neighbours by a
// good part, which keeps the response between centres smooth (about 0.8 dB
// of ripple with all sliders equal). 14 kHz sits half an octave above
// 10 kHz and 16 kHz only a fifth of an octave above 14 kHz, so those two
// sections are narrower (Q 2.5 and 3.5). The gain solver accounts for all
// the overlap.
extern const std::array<Band, kNumBands> kBands;

// Normalised parameter value (0..1) <-> slider gain in dB.
constexpr double gainDbFromNormalised(double v) { return v * (kMaxGainDb - kMinGainDb) + kMinGainDb; }
constexpr double normalisedFromGainDb(double db) { return (db - kMinGainDb) / (kMaxGainDb - kMinGainDb); }

} // namespace headset::eq2
