#pragma once
// What the effect library's test measures on speech, each over frames of
// 40 ms every 10 ms of the frames that carry voice.
#include <vector>

namespace efx_test {

struct SpeechMeasures {
    double medianF0 = 0;          // Hz, over voiced frames (normalised autocorrelation, 60..900 Hz)
    double centroid = 0;          // Hz, mean spectral centroid of voiced frames
    double lowBandDb = 0;         // energy below 200 Hz relative to 300..3000 Hz, dB
    double highBandDb = 0;        // energy above 5 kHz relative to 300..3000 Hz, dB
    double dynamicRangeDb = 0;    // 90th minus 30th percentile of loud frames' level, dB
    double rms = 0;
    int voicedFrames = 0;
};

SpeechMeasures measure(const std::vector<float>& signal, double sampleRate);

double semitones(double to, double from);

} // namespace efx_test
