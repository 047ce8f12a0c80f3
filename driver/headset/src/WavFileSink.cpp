/*
 * Records the stream into WAV files as stereo 16-bit audio. The writer opens at a default rate and
 * follows the rate of incoming packets. A rate change after audio has been recorded, or a packet
 * that would push a file past its frame limit, closes the current file and opens a numbered
 * segment beside it. Missing frames are written as silence, so the recording keeps its timing.
 * Once an error is stored or the sink is closed, every later packet is dropped.
 */
#include "headset/WavFileSink.h"

#include <algorithm>

namespace headset::softheadset {

namespace {
constexpr uint32_t kStartRate = 48000;
} // namespace

std::unique_ptr<WavFileSink> WavFileSink::open(const std::string& path, std::string& error, uint64_t framesPerFile) {
    std::unique_ptr<WavFileSink> sink(new WavFileSink(path));
    // A limit of 0 becomes 1, so rollover always has a positive bound.
    sink->framesPerFile_ = std::clamp<uint64_t>(framesPerFile, 1, kMaxFramesPerFile);
    if (!sink->writer_.open(path, kStartRate, 2)) {
        error = sink->writer_.error();
        return nullptr;
    }
    sink->segments_.push_back(path);
    return sink;
}

WavFileSink::WavFileSink(std::string path) : basePath_(std::move(path)) { segments_.reserve(8); }

WavFileSink::~WavFileSink() { close(); }

// Inserts the segment number before the extension. "/tmp/rec.wav" with n=2 gives "/tmp/rec.2.wav".
// "/tmp/a.b/rec" has its only dot before the last slash, so it gets ".wav" and becomes
// "/tmp/a.b/rec.2.wav".
std::string WavFileSink::segmentPath(uint32_t n) const {
    const size_t dot = basePath_.rfind('.');
    const size_t slash = basePath_.rfind('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? basePath_.substr(0, dot) : basePath_;
    const std::string ext = hasExtension ? basePath_.substr(dot) : std::string(".wav");
    return stem + "." + std::to_string(n) + ext;
}

bool WavFileSink::followRate(uint32_t sampleRate) {
    // A false result makes write and missing drop the audio.
    if (!error_.empty() || closed_ || !writer_.isOpen()) return false;
    if (writer_.sampleRate() == sampleRate) return true;
    if (writer_.framesWritten() == 0) {
        // Nothing recorded yet: start the same file over at the stream's rate.
        if (!writer_.open(segments_.back(), sampleRate, 2)) error_ = writer_.error();
        return error_.empty();
    }
    return nextSegment(sampleRate);
}

bool WavFileSink::nextSegment(uint32_t sampleRate) {
    if (!writer_.close()) {
        error_ = writer_.error();
        return false;
    }
    // The base file counts as segment 1, so the first rollover produces ".2".
    const std::string next = segmentPath(static_cast<uint32_t>(segments_.size() + 1));
    if (!writer_.open(next, sampleRate, 2)) {
        error_ = writer_.error();
        return false;
    }
    segments_.push_back(next);
    framesSinceHeader_ = 0;
    return true;
}

void WavFileSink::append(const int16_t* stereo, uint32_t frames) {
    // A packet that would overflow the file goes whole into the next one.
    if (writer_.framesWritten() + frames > framesPerFile_ && writer_.framesWritten() > 0 &&
        !nextSegment(writer_.sampleRate())) {
        return;
    }
    if (!writer_.write(stereo, frames)) {
        error_ = writer_.error();
        writer_.close();
        return;
    }
    framesWritten_ += frames;
    framesSinceHeader_ += frames;
    // The header is finalized each time about one second of frames, at the current rate, has been
    // written since the last time, so a file cut short stays readable up to that point.
    if (framesSinceHeader_ >= writer_.sampleRate()) {
        framesSinceHeader_ = 0;
        if (!writer_.finalizeHeader()) error_ = writer_.error();
    }
}

void WavFileSink::write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) {
    std::lock_guard lock(mutex_);
    if (followRate(sampleRate)) append(stereo, frames);
}

void WavFileSink::missing(uint32_t frames, uint32_t sampleRate) {
    std::lock_guard lock(mutex_);
    while (frames > 0 && followRate(sampleRate)) {
        // Chunks are limited to the frames that fit in the silence buffer, two samples per frame.
        // The loop also stops if followRate fails.
        const uint32_t n = std::min<uint32_t>(frames, sizeof silence_ / sizeof silence_[0] / 2);
        append(silence_, n);
        frames -= n;
    }
}

bool WavFileSink::close() {
    std::lock_guard lock(mutex_);
    // Set even when the writer is already closed, so that writes arriving after close or after the
    // destructor's call are ignored.
    closed_ = true;
    if (!writer_.isOpen()) return error_.empty();
    if (!writer_.close() && error_.empty()) error_ = writer_.error();
    return error_.empty();
}

std::string WavFileSink::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::vector<std::string> WavFileSink::segmentPaths() const {
    std::lock_guard lock(mutex_);
    return segments_;
}

uint64_t WavFileSink::framesWritten() const {
    std::lock_guard lock(mutex_);
    return framesWritten_;
}

} // namespace headset::softheadset
