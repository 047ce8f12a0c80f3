#pragma once
// What a voice effect does to speech, measured on its output (and on its
// input, to compare): pitch, the levels of the bands around the voice band,
// crest factor and dynamics. Frames of 40 ms every 10 ms; only the frames
// that carry speech count (level at least 0.3 of the whole signal's RMS),
// so pauses change nothing.
#include <string>
#include <vector>

namespace headset::efx {

struct VoiceMeasures {
    double medianF0 = 0; // Hz, over voiced frames (normalised autocorrelation, 60..900 Hz)
    double centroid = 0; // Hz, mean spectral centroid of voiced frames, up to 8 kHz
    // Power of a band relative to the voice band (300 Hz..3.4 kHz), dB, over
    // the speech frames: below 300 Hz, 3.4..4.5 kHz, above 4.5 kHz.
    double belowVoiceDb = 0;
    double upperEdgeDb = 0;
    double aboveVoiceDb = 0;
    double voiceBandDb = 0;    // the voice band's power per speech frame, dB re full-scale sine
    double crestDb = 0;        // peak over the RMS of the speech frames, dB
    double dynamicRangeDb = 0; // 90th minus 30th percentile of speech frames' level, dB
    double rms = 0;            // of the whole signal
    int speechFrames = 0;
    int voicedFrames = 0;
};

VoiceMeasures measureVoice(const std::vector<float>& signal, double sampleRate);

double semitones(double to, double from);

// One row of the effect table: name, latency, the output's measures against
// the input's (pitch shift in semitones, band levels, crest factor).
std::string tableHeader();
std::string tableRow(const std::string& name, int latencySamples, double sampleRate, const VoiceMeasures& input,
                     const VoiceMeasures& output);

} // namespace headset::efx
