#pragma once
// Records the headphone stream into a 16-bit stereo WAV file at the stream's
// rate. The header is brought up to date once per second of audio and on
// close, so a killed process leaves a readable file. Frames in which the
// stream was on but the host sent nothing are recorded as silence, so the
// file keeps the headset's timing.
//
// A WAV file has one rate and at most 4 GiB of data. When the stream's rate
// changes after audio was recorded, or the file is full, it is closed and
// recording goes on in a new file next to it: "out.wav", then "out.2.wav",
// "out.3.wav", … (segmentPaths() lists them).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "headset/HeadphoneSink.h"
#include "audiofile/WavWriter.h"

namespace headset::softheadset {

class WavFileSink : public HeadphoneSink {
public:
    // Creates the file at once (at 48 kHz until the first packet says
    // otherwise). Null with a reason when it cannot be created.
    // `framesPerFile` limits each file below the format's own limit (tests).
    static std::unique_ptr<WavFileSink> open(const std::string& path, std::string& error,
                                             uint64_t framesPerFile = kMaxFramesPerFile);
    static constexpr uint64_t kMaxFramesPerFile = audiofile::WavWriter::kMaxDataBytes / 4;
    ~WavFileSink() override;

    void write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) override;
    void missing(uint32_t frames, uint32_t sampleRate) override;

    // Finalises the current file; later packets are dropped.
    bool close();
    // The first write error, if any; recording stops at it.
    std::string error() const;
    std::vector<std::string> segmentPaths() const;
    uint64_t framesWritten() const;

private:
    explicit WavFileSink(std::string path);
    bool followRate(uint32_t sampleRate);
    bool nextSegment(uint32_t sampleRate);
    void append(const int16_t* stereo, uint32_t frames);
    std::string segmentPath(uint32_t n) const;

    mutable std::mutex mutex_; // writes come from the frame clock, queries from anywhere
    std::string basePath_;
    uint64_t framesPerFile_ = kMaxFramesPerFile;
    audiofile::WavWriter writer_;
    std::vector<std::string> segments_;
    std::string error_;
    bool closed_ = false;
    uint64_t framesWritten_ = 0;
    uint64_t framesSinceHeader_ = 0;
    int16_t silence_[2 * 96]{};
};

} // namespace headset::softheadset
