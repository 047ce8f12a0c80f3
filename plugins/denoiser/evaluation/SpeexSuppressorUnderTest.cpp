/*
 * Wraps the speexdsp preprocessor as an offline suppressor with only its denoiser switched on, at
 * a configurable suppression in dB. processRaw builds a fresh preprocessor state on each call and
 * runs the signal through it in 10 ms frames of 16-bit samples. On its first call, process
 * measures the filter-bank delay by passing a click train through a copy with 0 dB suppression,
 * then caches that delay in delay_. Later calls pad the input, process it, and cut the delay away,
 * so the output lines up sample for sample with the input.
 */
#include "SpeexSuppressorUnderTest.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace headset::denoiser::evaluation {

SpeexSuppressorUnderTest::SpeexSuppressorUnderTest(std::string label, int sampleRate, int suppressionDb)
    : label_(std::move(label)), sampleRate_(sampleRate), suppressionDb_(suppressionDb) {
}

std::vector<float> SpeexSuppressorUnderTest::processRaw(const std::vector<float>& input) const {
    // At 48000 Hz a frame is 480 samples. Samples after the last whole frame are never processed
    // and stay zero in the output.
    const int frame = sampleRate_ / 100;
    SpeexPreprocessState* state = speex_preprocess_state_init(frame, sampleRate_);
    if (state == nullptr)
        throw std::runtime_error("speex_preprocess_state_init failed");
    int on = 1;
    int suppression = suppressionDb_;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppression);

    std::vector<float> output(input.size(), 0.0f);
    std::vector<std::int16_t> pcm(static_cast<size_t>(frame));
    for (size_t start = 0; start + static_cast<size_t>(frame) <= input.size(); start += static_cast<size_t>(frame)) {
        for (int i = 0; i < frame; ++i) {
            // The clamp is needed because a sample of 1.0 scales to 32768, one step past the int16
            // range, and would otherwise overflow; it becomes 32767.
            const float scaled = std::round(input[start + static_cast<size_t>(i)] * 32768.0f);
            pcm[static_cast<size_t>(i)] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
        }
        speex_preprocess_run(state, pcm.data());
        for (int i = 0; i < frame; ++i)
            output[start + static_cast<size_t>(i)] = pcm[static_cast<size_t>(i)] / 32768.0f;
    }
    speex_preprocess_state_destroy(state);
    return output;
}

std::vector<float> SpeexSuppressorUnderTest::process(const std::vector<float>& input) {
    if (delay_ < 0) {
        // The delay of its filter bank: with suppression off the output is the
        // input delayed; find the lag of the strongest correlation with a click
        // train.
        SpeexSuppressorUnderTest probe(label_, sampleRate_, 0);
        // The clicks, of amplitude 0.5, are one second long and placed every 4999 samples from
        // sample 1000. At 48 kHz that gives clicks at 1000, 5999, 10998 and so on.
        std::vector<float> clicks(static_cast<size_t>(sampleRate_), 0.0f);
        for (size_t i = 1000; i < clicks.size(); i += 4999)
            clicks[i] = 0.5f;
        const std::vector<float> out = probe.processRaw(clicks);
        double best = -1.0;
        // Lags searched run from 0 to just under 50 ms. Because best starts at -1, lag 0 is always
        // accepted first, and on a tie the earliest lag is kept.
        for (int lag = 0; lag < sampleRate_ / 20; ++lag) {
            double sum = 0.0;
            for (size_t i = 0; i + static_cast<size_t>(lag) < out.size(); ++i)
                sum += static_cast<double>(clicks[i]) * out[i + static_cast<size_t>(lag)];
            if (sum > best) {
                best = sum;
                delay_ = lag;
            }
        }
    }
    std::vector<float> padded(input);
    // Padding by delay plus one frame makes sure whole frames cover the input and the delay. For
    // example, 1000 samples with a delay of 100 at 48 kHz pad to 1580, and the three frames reach
    // 1440, which is at least 1100.
    padded.resize(input.size() + static_cast<size_t>(delay_) + static_cast<size_t>(sampleRate_ / 100), 0.0f);
    const std::vector<float> out = processRaw(padded);
    // Skips the first delay_ samples and returns exactly input.size() samples.
    return {out.begin() + delay_, out.begin() + delay_ + static_cast<long>(input.size())};
}

} // namespace headset::denoiser::evaluation
