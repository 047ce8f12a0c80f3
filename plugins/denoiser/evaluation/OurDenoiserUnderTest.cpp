/*
 * Runs a whole signal through a fresh SpeechDenoiser set up with the stored sample rate, parameter
 * settings and learned-gain switch, and returns output aligned sample for sample with the input.
 */
#include "OurDenoiserUnderTest.h"

#include "SpeechDenoiser.h"

#include <algorithm>
#include <stdexcept>

namespace headset::denoiser::evaluation {

OurDenoiserUnderTest::OurDenoiserUnderTest(std::string label, double sampleRate, std::vector<Setting> settings,
                                           bool learned)
    : label_(std::move(label)), sampleRate_(sampleRate), settings_(std::move(settings)), learned_(learned) {
}

std::vector<float> OurDenoiserUnderTest::process(const std::vector<float>& input) {
    // A new instance on every call, so nothing one signal leaves in the de-noiser's state reaches
    // the next, such as the plus and minus runs of one condition.
    SpeechDenoiser denoiser;
    if (!denoiser.prepare(sampleRate_))
        throw std::runtime_error("de-noiser rejected the sample rate");
    for (const Setting& setting : settings_)
        if (!denoiser.parameters().set(setting.index, setting.value))
            throw std::invalid_argument("bad parameter setting");
    denoiser.parameters().setLearnedGains(learned_);

    // Blocks of 512 as the application's audio device uses; the latency is
    // removed here so the output lines up with the input.
    const int latency = denoiser.latencySamples();
    std::vector<float> buffer(input);
    // Padding with latency zeros and dropping the first latency samples afterwards returns exactly
    // input.size() samples; with a latency of 480 and 48000 input samples, 48480 are processed and
    // samples 480 to 48479 come back.
    buffer.resize(input.size() + static_cast<size_t>(latency), 0.0f);
    for (size_t start = 0; start < buffer.size(); start += 512) {
        float* channel = buffer.data() + start;
        // The last block is shorter when the padded length is not a multiple of 512.
        const int count = static_cast<int>(std::min<size_t>(512, buffer.size() - start));
        denoiser.process(&channel, 1, count);
    }
    return {buffer.begin() + latency, buffer.end()};
}

} // namespace headset::denoiser::evaluation
