#pragma once
// Stereo to 7.1 upmix. The input is split at a low crossover: the bass goes to
// the low-frequency channel (and a little back to the front pair), the upper
// band is analysed block by block in the frequency domain. For every bin the
// level and phase difference of left and right give a position in the square
// sound field (PositionMap); seven speaker maps turn the position into gains,
// and the speaker signals are resynthesised with overlap-add. Side and rear
// speakers also receive decorrelated difference signals (ambience).
//
// Threads: prepareEngine, the setters and rebuildPositionMap belong to the
// owner and must not run while processEngine does; processEngine runs on the
// audio thread and neither allocates nor blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/HartleyTransform.h"
#include "upmix/LinkwitzRileyCrossover.h"
#include "upmix/PositionMap.h"
#include "upmix/UpmixConfig.h"
#include "upmix/UpmixWindows.h"

namespace headset::upmix {

struct BinAnalysisJob;

class UpmixEngine {
public:
    // Output channel order of processEngine.
    enum OutputChannel : uint32_t {
        FrontLeft,
        FrontRight,
        Centre,
        LowFrequency,
        RearLeft,
        RearRight,
        SideLeft,
        SideRight,
        OutputChannels
    };
    // Order of the spectral speakers (and of the channel maps).
    enum Speaker : uint32_t {
        MapFrontLeft,
        MapFrontRight,
        MapCentre,
        MapSideLeft,
        MapSideRight,
        MapRearLeft,
        MapRearRight,
        Speakers
    };

    static constexpr double kMinCrossover = 40.0;
    static constexpr double kDefaultCrossover = 70.0;
    static constexpr float kDefaultLowFrequencyMix = 0.8f;
    static constexpr float kOutputGain = 1.12202f; // +1 dB

    // Computes the block geometry and tables for the rate, allocates every
    // buffer and clears all state. Throws std::invalid_argument for a rate
    // outside UpmixConfig's range (the engine then stays as it was).
    void prepareEngine(uint32_t sampleRate);
    bool isPrepared() const { return config_.sampleRate != 0; }

    // At least 40 Hz and below 0.45 fs. Returns false and changes nothing for a
    // non-finite frequency.
    bool setCrossover(double frequency);
    // Share of the bass sent to the low-frequency channel, 0..1; the front pair
    // gets the rest. Returns false and changes nothing for a non-finite value.
    bool setLowFrequencyMix(float mix);

    // Stored as given; rebuildPositionMap clamps them and rebuilds the map.
    void setPositionParameters(const PositionParameters& parameters) { position_ = parameters; }
    void rebuildPositionMap();

    // Consumes n samples of each input and writes n frames to the eight
    // outputs (OutputChannel order), advancing every output pointer by the
    // frames written; returns that count. The output lags the input by 2H.
    // Any n is accepted: longer calls are worked through in slices of H, so no
    // block is ever dropped. Before prepareEngine nothing is written.
    uint32_t processEngine(const float* left, const float* right, uint32_t n, float** outputs);

    const UpmixConfig& config() const { return config_; }
    double crossoverFrequency() const { return crossover_; }
    float lowFrequencyMix() const { return lowFrequencyMix_; }
    float slewLimit() const { return slewLimit_; }
    float ambience() const { return ambience_; }
    const PositionParameters& positionParameters() const { return position_; }
    const PositionMap& positionMap() const { return positionMap_; }
    // Current gain of a spectral speaker for one bin (0 .. processedBins-1).
    float speakerGain(Speaker speaker, uint32_t bin) const { return gains_[speaker * config_.processedBins + bin]; }

private:
    void consume(const float* left, const float* right, uint32_t n);
    uint32_t drain(uint32_t n, float** outputs);
    void processBlock();
    // One block: the windowed input to the frequency domain, each speaker's
    // spectrum from it (DC, then the bins in the kernel), back to time.
    void analyse();
    void transformInput();
    void silenceUnprocessedBins(float* const* spectra);
    void analyseDc(float* const* spectra);
    void analyseBins(float* const* spectra);
    void resynthesise(float* block);

    UpmixConfig config_;
    headset::dsp::HartleyTransform transform_;
    UpmixWindows windows_;
    PositionParameters position_;
    PositionMap positionMap_;

    double crossover_ = kDefaultCrossover;
    float lowFrequencyMix_ = kDefaultLowFrequencyMix;
    float slewLimit_ = 0.0f;
    float ambience_ = 0.0f;

    // Audio thread only, from here on.
    LinkwitzRileyCrossover crossoverLeft_, crossoverRight_;
    // Rings of W samples: upper-band left, upper-band right, negated low-band
    // left, negated low-band right; one common write position (the oldest sample).
    std::vector<float> rings_;
    uint32_t writePosition_ = 0;
    uint32_t countdown_ = 0; // input samples until the next block

    std::vector<float> transformLeft_, transformRight_; // N each
    std::vector<float> ratioLeft_, ratioRight_;         // per processed bin
    std::vector<float> gains_;                          // Speakers x processed bins
    std::vector<float> spectra_;                        // Speakers x N, bit-reversed Hartley form
    // Spectra are N floats apart plus 64: at a multiple of 4 KiB the seven
    // would share cache sets and evict each other during the scatter.
    size_t spectrumStride() const { return config_.transformSize + 64; }
    std::vector<float> overlap_;    // Speakers x H
    std::vector<float> binScratch_; // per-bin intermediates of the analysis
    std::vector<int32_t> binCells_;
    std::vector<float> interleavedMaps_;                 // the channel maps, 8 floats a grid point
    void (*binKernel_)(const BinAnalysisJob&) = nullptr; // chosen for the processor

    // Up to two blocks of H frames, scaled; a block holds each output channel's
    // H samples in turn (OutputChannels x H).
    std::vector<float> queue_;
    uint32_t queueFirst_ = 0;   // block being read
    uint32_t queueCount_ = 0;   // blocks queued
    uint32_t readPosition_ = 0; // frame within the block being read
};

} // namespace headset::upmix
