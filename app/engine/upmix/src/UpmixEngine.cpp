/*
 * Splits stereo input with a crossover and upmixes the upper band in the frequency domain into
 * seven speaker spectra. It routes the low band to the front pair and the low-frequency channel.
 * prepareEngine sizes every buffer from UpmixConfig and must run first. processEngine feeds at
 * most one hop at a time to consume, which filters samples into four rings and runs processBlock
 * once per hop. drain then copies finished blocks out of a two-block queue. Each block windows and
 * transforms the rings, derives per-bin speaker gains, transforms back, and overlap-adds with the
 * delayed low band.
 */
#include "upmix/UpmixEngine.h"

#include <algorithm>
#include <cmath>

#include "BinAnalysisKernelTable.h"
#include "dsp/CpuFeatures.h"
#include "upmix/BilinearLookup.h"
#include "upmix/UpmixDesignTables.h"

namespace headset::upmix {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTiny = 1.0f / 8388608.0f; // 2^-23, keeps ratios finite
constexpr float kDirectGain = 1.2f;
constexpr float kSideAmbience = 0.2f;   // share of the ambience amount in the sides
constexpr float kRearAmbience = 0.8f;   // and in the rears
constexpr float kSlewPerSecond = 15.0f; // gain units per second

// Moves current toward target by at most limit either way; 0.1 toward 0.9 with limit 0.13 gives
// 0.23.
float slewTowards(float current, float target, float limit) {
    const float step = target - current;
    return current + std::clamp(step, -limit, limit);
}

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

void UpmixEngine::prepareEngine(uint32_t sampleRate) {
    const UpmixConfig config = UpmixConfig::forSampleRate(sampleRate); // may throw; nothing changed yet
    config_ = config;
    transform_.prepare(config.log2TransformSize);
    windows_.prepare(config.analysisLength, config.hop, config.transformSize);

    const uint32_t w = config.analysisLength, n = config.transformSize, h = config.hop;
    const uint32_t bins = config.processedBins;
    // Four rings of w samples, in order upper left, upper right, low left, low right; consume,
    // transformInput and resynthesise address them by these offsets.
    rings_.assign(4 * static_cast<size_t>(w), 0.0f);
    transformLeft_.assign(n, 0.0f);
    transformRight_.assign(n, 0.0f);
    ratioLeft_.assign(bins, 0.0f);
    ratioRight_.assign(bins, 0.0f);
    gains_.assign(static_cast<size_t>(Speakers) * bins, 0.0f);
    spectra_.assign(static_cast<size_t>(Speakers) * spectrumStride(), 0.0f);
    overlap_.assign(static_cast<size_t>(Speakers) * h, 0.0f);
    binScratch_.assign(kBinScratchFloatArrays * static_cast<size_t>(bins), 0.0f);
    binCells_.assign(bins, 0);
    // Channel maps interleaved with a stride of 8 per grid point, so the kernel reads every
    // speaker of a point together; slots from kMapSpeakers up to 7 stay zero.
    interleavedMaps_.assign(kMapGrid * kMapGrid * 8, 0.0f);
    for (int point = 0; point < kMapGrid * kMapGrid; ++point)
        for (int s = 0; s < kMapSpeakers; ++s) interleavedMaps_[point * 8 + s] = (&upmixChannelMaps[s][0][0])[point];
    // The AVX2 kernel is chosen only when the processor has both AVX2 and FMA; otherwise the
    // scalar baseline runs.
    binKernel_ = headset::dsp::processorHasAvx2AndFma() ? avx2BinAnalysisKernel() : baselineBinAnalysisKernel();
    // Two output blocks of h samples per output channel, used as a two-slot ring through
    // queueFirst_ and queueCount_.
    queue_.assign(2 * static_cast<size_t>(h) * OutputChannels, 0.0f);
    writePosition_ = 0;
    // A zero countdown makes the very first consumed sample run a block over the still-silent
    // rings.
    countdown_ = 0;
    queueFirst_ = queueCount_ = readPosition_ = 0;
    crossoverLeft_.reset();
    crossoverRight_.reset();

    crossover_ = 0.0; // forces the design below
    setCrossover(kDefaultCrossover);
    setLowFrequencyMix(kDefaultLowFrequencyMix);
    // Per-block gain step: at 48 kHz with hop 418, 15/48000·418 ≈ 0.13.
    slewLimit_ = kSlewPerSecond / static_cast<float>(sampleRate) * static_cast<float>(h);
    // A fixed blend amount: 1 - tanh(0.3·√15) ≈ 0.18.
    ambience_ = 1.0f - std::tanh(0.3f * std::sqrt(kSlewPerSecond));
    rebuildPositionMap();
}

// Non-finite input returns false and changes nothing. Otherwise the frequency is floored at
// kMinCrossover. When prepared, it is also capped at 0.45·fs (21600 Hz at 48 kHz) and redesigned
// for both channels. Unprepared, it is only stored.
bool UpmixEngine::setCrossover(double frequency) {
    if (!std::isfinite(frequency)) return false;
    double f = std::max(frequency, kMinCrossover);
    if (isPrepared()) {
        // Above Nyquist the prewarp would fold the corner back and the filters
        // would no longer split the band.
        f = std::min(f, 0.45 * config_.sampleRate);
        BiquadCoefficients lp, hp;
        LinkwitzRileyCrossover::design(f, config_.sampleRate, lp, hp);
        crossoverLeft_.setCoefficients(lp, hp);
        crossoverRight_.setCoefficients(lp, hp);
    }
    crossover_ = f;
    return true;
}

// Non-finite input returns false and keeps the old mix; 0 sends the low band to the fronts, 1 to
// the low-frequency channel.
bool UpmixEngine::setLowFrequencyMix(float mix) {
    if (!std::isfinite(mix)) return false;
    lowFrequencyMix_ = std::clamp(mix, 0.0f, 1.0f);
    return true;
}

// Writes the clamped parameters back, so position_ matches what the map was built from.
void UpmixEngine::rebuildPositionMap() {
    position_ = position_.clamped();
    positionMap_.build(position_);
}

// Returns 0 when unprepared. drain advances the entries of outputs in place, so the caller's
// pointer array ends past the samples written.
uint32_t UpmixEngine::processEngine(const float* left, const float* right, uint32_t n, float** outputs) {
    if (!isPrepared()) return 0;
    uint32_t written = 0;
    while (n > 0) {
        // A slice of at most one hop triggers at most one block in consume before it is drained.
        const uint32_t slice = std::min(n, config_.hop);
        consume(left, right, slice);
        written += drain(slice, outputs);
        left += slice;
        right += slice;
        n -= slice;
    }
    return written;
}

void UpmixEngine::consume(const float* left, const float* right, uint32_t n) {
    const uint32_t w = config_.analysisLength;
    float* upperLeft = rings_.data();
    float* upperRight = upperLeft + w;
    float* lowLeft = upperRight + w;
    float* lowRight = lowLeft + w;
    for (uint32_t i = 0; i < n; ++i) {
        // A block is due before the sample is stored: the very first one is
        // silent and the newest sample of block b is sample bH - 1, which puts
        // the output exactly 2H behind the input.
        if (countdown_ == 0) {
            processBlock();
            countdown_ = config_.hop;
        }
        double lowL, highL, lowR, highR;
        // A non-finite sample would stay in the recursive filters for good.
        crossoverLeft_.process(finiteOrZero(left[i]), lowL, highL);
        crossoverRight_.process(finiteOrZero(right[i]), lowR, highR);
        upperLeft[writePosition_] = static_cast<float>(highL);
        upperRight[writePosition_] = static_cast<float>(highR);
        lowLeft[writePosition_] = static_cast<float>(-lowL);
        lowRight[writePosition_] = static_cast<float>(-lowR);
        // Wrap the shared write position of all four rings.
        if (++writePosition_ == w) writePosition_ = 0;
        --countdown_;
    }
}

// Copies from the oldest queued block onwards, starting at readPosition_ and crossing into the
// next block. When the queue empties first it returns fewer than n.
uint32_t UpmixEngine::drain(uint32_t n, float** outputs) {
    const uint32_t h = config_.hop;
    uint32_t written = 0;
    while (written < n && queueCount_ > 0) {
        const uint32_t count = std::min(n - written, h - readPosition_);
        const float* block = queue_.data() + static_cast<size_t>(queueFirst_) * h * OutputChannels;
        for (uint32_t c = 0; c < OutputChannels; ++c) {
            std::copy_n(block + static_cast<size_t>(c) * h + readPosition_, count, outputs[c]);
            outputs[c] += count;
        }
        written += count;
        readPosition_ += count;
        if (readPosition_ == h) {
            readPosition_ = 0;
            // Only two slots exist, so toggling the low bit moves to the other one.
            queueFirst_ ^= 1u;
            --queueCount_;
        }
    }
    return written;
}

void UpmixEngine::processBlock() {
    if (queueCount_ == 2) return; // cannot happen with slices of at most H
    // The free slot is the one after the queued blocks: (first + count) & 1.
    float* block = queue_.data() + static_cast<size_t>((queueFirst_ + queueCount_) & 1u) * config_.hop * OutputChannels;
    // resynthesise reads spectra_ and the low rings, so analyse must fill spectra_ first.
    analyse();
    resynthesise(block);
    ++queueCount_;
}

void UpmixEngine::analyse() {
    transformInput();
    float* spectra[Speakers];
    for (uint32_t s = 0; s < Speakers; ++s) spectra[s] = spectra_.data() + static_cast<size_t>(s) * spectrumStride();
    silenceUnprocessedBins(spectra);
    analyseDc(spectra);
    analyseBins(spectra);
    // Spectra are written at bit-reversed positions, the order transform takes as input, so the
    // same call brings each speaker back to the time domain.
    for (uint32_t s = 0; s < Speakers; ++s) transform_.transform(spectra[s]);
}

void UpmixEngine::transformInput() {
    const uint32_t w = config_.analysisLength, n = config_.transformSize;
    const uint32_t* rev = transform_.bitReversal();
    const float* window = windows_.analysis();
    const float* upperLeft = rings_.data();
    const float* upperRight = upperLeft + w;
    float* tl = transformLeft_.data();
    float* tr = transformRight_.data();

    // Oldest to newest, starting at the write position.
    const uint32_t start = writePosition_;
    for (uint32_t i = 0; i < w; ++i) {
        uint32_t src = start + i;
        if (src >= w) src -= w;
        // Scattering to bit-reversed positions lets transform work in place without a reorder
        // pass.
        tl[rev[i]] = upperLeft[src] * window[i];
        tr[rev[i]] = upperRight[src] * window[i];
    }
    // Zero-pad from the analysis length up to the transform size.
    for (uint32_t i = w; i < n; ++i) tl[rev[i]] = tr[rev[i]] = 0.0f;
    transform_.transform(tl);
    transform_.transform(tr);
}

void UpmixEngine::silenceUnprocessedBins(float* const* spectra) {
    // Bins above 24 kHz (only at rates above 48 kHz) stay silent.
    const uint32_t n = config_.transformSize;
    const uint32_t* rev = transform_.bitReversal();
    // Frequency k sits at positions k and n - k; at k = n/2 both are the same slot. At 96 kHz this
    // silences k = 1025..2048.
    for (uint32_t k = config_.processedBins; k <= n / 2; ++k)
        for (uint32_t s = 0; s < Speakers; ++s) spectra[s][rev[k]] = spectra[s][rev[n - k]] = 0.0f;
}

void UpmixEngine::analyseBins(float* const* spectra) {
    const uint32_t bins = config_.processedBins;
    BinScratch t = layOutBinScratch(binScratch_.data(), binCells_.data(), bins);
    BinAnalysisJob job;
    job.left = transformLeft_.data();
    job.right = transformRight_.data();
    job.transformSize = config_.transformSize;
    job.processedBins = bins;
    job.bitReversal = transform_.bitReversal();
    job.ratioLeft = ratioLeft_.data();
    job.ratioRight = ratioRight_.data();
    job.gains = gains_.data();
    job.positionX = positionMap_.positionX();
    job.positionY = positionMap_.positionY();
    job.interleavedMaps = interleavedMaps_.data();
    job.spectra = spectra;
    job.slewLimit = slewLimit_;
    job.ambience = ambience_;
    job.scratch = &t;
    binKernel_(job);
}

void UpmixEngine::analyseDc(float* const* spectra) {
    const float l = 2.0f * transformLeft_[0];
    const float r = 2.0f * transformRight_[0];
    const float magL = std::fabs(l), magR = std::fabs(r);
    const float sum = magL + magR;
    const float d = sum < kTiny ? 0.0f : std::clamp((magR - magL) / sum, -1.0f, 1.0f);
    const float signL = l < 0.0f ? -1.0f : 1.0f;
    const float signR = r < 0.0f ? -1.0f : 1.0f;
    const float signC = l + r >= 0.0f ? 1.0f : -1.0f;
    const float phaseDifference = signL == signR ? 0.0f : kPi;

    // Level difference d and a phase of 0 or π index the position map; l = 1, r = 3 gives d = 0.5,
    // row 47.25 and column 0.
    const GridCell at = gridCell((d + 1.0f) * 0.5f * 63.0f, phaseDifference / kPi * 63.0f, 62, 62);
    const float y = bilinear(positionMap_.positionY(), PositionMap::kSize, at);
    const float x = bilinear(positionMap_.positionX(), PositionMap::kSize, at);
    // x and y in [-1, 1] map onto channel-map coordinates 0..20, with cells capped at 19.
    const GridCell cell = gridCell((y + 1.0f) * 0.5f * 20.0f, (x + 1.0f) * 0.5f * 20.0f, 19, 19);
    const float a = std::sqrt(l * l + r * r);
    const uint32_t bins = config_.processedBins;

    float g[Speakers];
    for (uint32_t s = 0; s < Speakers; ++s) {
        // Each speaker has processedBins gains, and index s·bins is its DC gain. That gain moves
        // toward the channel-map value by at most slewLimit_ per block.
        float& stored = gains_[s * bins];
        stored = slewTowards(stored, bilinear(&upmixChannelMaps[s][0][0], kMapGrid, cell), slewLimit_);
        g[s] = stored * a;
    }
    // The ratios are 0 at DC, so the difference signals are l and r themselves.
    const float p = ambience_;
    spectra[MapFrontLeft][0] = kDirectGain * g[MapFrontLeft] * signL;
    spectra[MapFrontRight][0] = kDirectGain * g[MapFrontRight] * signR;
    spectra[MapCentre][0] = kDirectGain * g[MapCentre] * signC;
    // Sides and rears crossfade from the steered gain to the raw input by kSideAmbience·p and
    // kRearAmbience·p. With p ≈ 0.18 that is about 3.6% and 14% of l or r.
    spectra[MapSideLeft][0] = (1.0f - kSideAmbience * p) * g[MapSideLeft] * signL + kSideAmbience * p * l;
    spectra[MapSideRight][0] = (1.0f - kSideAmbience * p) * g[MapSideRight] * signR + kSideAmbience * p * r;
    spectra[MapRearLeft][0] = (1.0f - kRearAmbience * p) * g[MapRearLeft] * signL + kRearAmbience * p * l;
    spectra[MapRearRight][0] = (1.0f - kRearAmbience * p) * g[MapRearRight] * signR + kRearAmbience * p * r;
}

void UpmixEngine::resynthesise(float* block) {
    const uint32_t w = config_.analysisLength, h = config_.hop;
    const uint32_t off = config_.synthesisOffset;
    const float* synthesis = windows_.synthesis();
    const float* lowLeft = rings_.data() + 2 * static_cast<size_t>(w);
    const float* lowRight = lowLeft + w;
    // lowFrequencyMix_ splits the low band: its share goes to the low-frequency channel, the rest
    // to the fronts, both scaled by kOutputGain.
    const float mix = lowFrequencyMix_ * kOutputGain, frontMix = (1.0f - lowFrequencyMix_) * kOutputGain;
    // Output channel of each spectral speaker.
    static const uint32_t kSlot[Speakers] = {FrontLeft, FrontRight, Centre, SideLeft, SideRight, RearLeft, RearRight};

    for (uint32_t s = 0; s < Speakers; ++s) {
        const float* y = spectra_.data() + static_cast<size_t>(s) * spectrumStride();
        float* o = overlap_.data() + static_cast<size_t>(s) * h;
        float* out = block + static_cast<size_t>(kSlot[s]) * h;
        // Overlap-add: the first h windowed samples from off plus the overlap saved last block are
        // output, and the next h are saved. With h = 418 and off = 836 it outputs y[836..1253] and
        // saves y[1254..1671].
        for (uint32_t j = 0; j < h; ++j) {
            out[j] = (y[off + j] * synthesis[j] + o[j]) * kOutputGain;
            o[j] = y[off + h + j] * synthesis[h + j];
        }
    }
    // The low band, 2H behind the newest sample like the spectral part: it
    // starts `off` samples after the oldest one in the rings.
    float* frontLeft = block + static_cast<size_t>(FrontLeft) * h;
    float* frontRight = block + static_cast<size_t>(FrontRight) * h;
    float* lowFrequency = block + static_cast<size_t>(LowFrequency) * h;
    // The front channels must already hold their spectral output here, because the low band is
    // added onto them.
    uint32_t low = writePosition_ + off;
    if (low >= w) low -= w;
    for (uint32_t j = 0; j < h;) {
        const uint32_t run = std::min(h - j, w - low); // up to the end of the ring
        for (uint32_t i = 0; i < run; ++i) {
            const float ll = lowLeft[low + i], lr = lowRight[low + i];
            frontLeft[j + i] += frontMix * ll;
            frontRight[j + i] += frontMix * lr;
            // Assigned rather than added, because no spectral speaker is routed to LowFrequency,
            // so this overwrites the slot's earlier contents.
            lowFrequency[j + i] = mix * (ll + lr);
        }
        j += run;
        low += run;
        if (low == w) low = 0;
    }
}

} // namespace headset::upmix
