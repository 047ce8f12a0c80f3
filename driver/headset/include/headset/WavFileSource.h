#pragma once
// A microphone that plays a 16-bit PCM WAV file in a loop.
//
// The file is read whole when the source is created. Its channels are fitted
// to the microphone: a mono file feeds every channel, a file with more
// channels than the microphone is mixed down by averaging for a mono
// microphone, and a stereo microphone takes the first two channels. Its rate
// is fitted to the stream's current rate by linear interpolation between
// neighbouring frames (no anti-alias filter: fine for speech and test tones,
// audibly soft on a file with much energy near its Nyquist frequency).
#include <memory>
#include <string>

#include "headset/MicrophoneSource.h"
#include "audiofile/WavReader.h"

namespace headset::softheadset {

class WavFileSource : public MicrophoneSource {
public:
    // Null with a reason in `error` when the file cannot be read, is not
    // 16-bit PCM, or holds no audio.
    static std::unique_ptr<WavFileSource> open(const std::string& path, std::string& error);
    explicit WavFileSource(audiofile::WavAudio audio);

    void render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) override;

    uint32_t fileRate() const { return audio_.sampleRate; }
    uint16_t fileChannels() const { return audio_.channels; }

private:
    // Sample of channel `c` (already fitted to `channels`) at file frame `frame`.
    int32_t fitted(size_t frame, uint32_t c, uint32_t channels) const;

    audiofile::WavAudio audio_;
    size_t frames_;
    double position_ = 0; // in file frames, 0 .. frames_
};

} // namespace headset::softheadset
