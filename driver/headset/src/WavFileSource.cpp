/*
 * Plays a WAV file loaded into memory as a loop. Each output frame is resampled to the requested
 * rate by linear interpolation, and the source channels are fitted to the requested channel count.
 * A fractional read position carries across render calls, so the loop continues smoothly from one
 * call to the next.
 */
#include "headset/WavFileSource.h"

#include <cmath>

namespace headset::softheadset {

std::unique_ptr<WavFileSource> WavFileSource::open(const std::string& path, std::string& error) {
    audiofile::WavAudio audio;
    if (!audiofile::WavReader::readFile(path, audio, error)) return nullptr;
    // An empty file is refused, so frames_ is nonzero and the position arithmetic in render has
    // frames to wrap over.
    if (audio.frameCount() == 0) {
        error = path + ": the file holds no audio frames";
        return nullptr;
    }
    return std::make_unique<WavFileSource>(std::move(audio));
}

WavFileSource::WavFileSource(audiofile::WavAudio audio) : audio_(std::move(audio)), frames_(audio_.frameCount()) {}

// Mono sources repeat their sample on every channel, and mono output averages the source channels.
// Stereo samples 100 and -50 give 25. Otherwise a channel the source lacks reads channel 0.
int32_t WavFileSource::fitted(size_t frame, uint32_t c, uint32_t channels) const {
    const int16_t* f = audio_.samples.data() + frame * audio_.channels;
    if (audio_.channels == 1) return f[0];
    if (channels == 1) {
        int32_t sum = 0;
        for (uint32_t i = 0; i < audio_.channels; ++i) sum += f[i];
        return sum / audio_.channels;
    }
    return f[c < audio_.channels ? c : 0];
}

void WavFileSource::render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) {
    if (frames_ == 0 || sampleRate == 0) {
        for (uint32_t i = 0; i < frames * channels; ++i) interleaved[i] = 0;
        return;
    }
    // Source frames per output frame. A 44100 file rendered at 48000 gives a step of 0.91875.
    const double step = static_cast<double>(audio_.sampleRate) / sampleRate;
    for (uint32_t f = 0; f < frames; ++f) {
        const auto i0 = static_cast<size_t>(position_);
        const size_t i1 = i0 + 1 < frames_ ? i0 + 1 : 0; // the loop joins the last frame to the first
        const double frac = position_ - static_cast<double>(i0);
        for (uint32_t c = 0; c < channels; ++c) {
            const double a = fitted(i0, c, channels);
            const double b = fitted(i1, c, channels);
            interleaved[f * channels + c] = static_cast<int16_t>(std::lround(a + (b - a) * frac));
        }
        position_ += step;
        // fmod keeps the fractional phase at the wrap rather than resetting it to 0.
        if (position_ >= static_cast<double>(frames_)) position_ = std::fmod(position_, static_cast<double>(frames_));
    }
}

} // namespace headset::softheadset
