/*
 * Runs the graphic equaliser on the audio thread. Slider writes from any thread only store a
 * clamped value and bump a generation counter. When process sees a new generation, it asks the
 * gain solver for new section gains and starts a linear glide in dB toward them. During a glide,
 * moving sections are redesigned every kUpdateInterval samples, so process splits each block into
 * chunks that end at those redesign points. Each section filters every channel in place through
 * its own per-channel state, and prepare applies the solved gains at once without a glide.
 */
#include "GraphicEq.h"

#include <algorithm>
#include <cmath>

namespace headset::eq2 {

GraphicEq::GraphicEq() {
    for (auto& s : sliderDb)
        s.store(0.0f, std::memory_order_relaxed);
    // Running prepare at the default rate gives the equaliser valid coefficients before any host
    // call.
    prepare(sampleRate);
}

void GraphicEq::prepare(double newSampleRate) {
    sampleRate = newSampleRate;
    gainSolver.prepare(sampleRate);
    // Number of redesigns per glide: at 48 kHz, 0.02 * 48000 / 16 = 60. The floor of 1 keeps the
    // step division in applyNewTargets finite.
    glideUpdates = std::max(1, static_cast<int>(std::ceil(kGlideSeconds * sampleRate / kUpdateInterval)));
    reset();
    // The generation is read before the sliders, so a slider change racing with prepare still
    // produces a new generation that process will pick up.
    seenGeneration = generation.load(std::memory_order_acquire);
    applyNewTargets(false);
}

void GraphicEq::reset() {
    for (auto& channel : states)
        channel.fill(SectionState{});
}

void GraphicEq::setBandGainDb(std::size_t band, double gainDb) {
    if (band >= kNumBands || std::isnan(gainDb))
        return;
    sliderDb[band].store(static_cast<float>(std::clamp(gainDb, kMinGainDb, kMaxGainDb)), std::memory_order_relaxed);
    // This release increment pairs with the acquire load in process, so the slider store above is
    // visible once the new generation is seen.
    generation.fetch_add(1, std::memory_order_release);
}

double GraphicEq::bandGainDb(std::size_t band) const {
    return band < kNumBands ? sliderDb[band].load(std::memory_order_relaxed) : 0.0;
}

void GraphicEq::applyNewTargets(bool glide) {
    GainSolver::Gains targets{};
    for (std::size_t b = 0; b < kNumBands; ++b)
        targets[b] = sliderDb[b].load(std::memory_order_relaxed);
    // The sliders are read once here; a later change bumps the generation again and is applied on
    // the next block.
    solveErrorDb = gainSolver.solve(targets, goalDb);

    if (!glide) {
        currentDb = goalDb;
        stepDb = GainSolver::Gains{};
        updatesLeft = 0;
        for (std::size_t b = 0; b < kNumBands; ++b)
            coefficients[b] = PeakingCoefficients::design(gainSolver.shape(b), currentDb[b]);
        return;
    }
    // A new target that arrives mid-glide starts from the current mid-glide gains, so the sections
    // never jump.
    for (std::size_t b = 0; b < kNumBands; ++b)
        stepDb[b] = (goalDb[b] - currentDb[b]) / glideUpdates;
    updatesLeft = glideUpdates;
    // Zero makes the first chunk of the next process call redesign at once.
    samplesToUpdate = 0;
}

void GraphicEq::advanceGlide() {
    --updatesLeft;
    for (std::size_t b = 0; b < kNumBands; ++b) {
        // Sections already at their goal and not moving are left as they are.
        if (stepDb[b] == 0.0 && currentDb[b] == goalDb[b])
            continue;
        // The last step lands exactly on the goal, so 0 dB is reached exactly.
        currentDb[b] = updatesLeft == 0 ? goalDb[b] : currentDb[b] + stepDb[b];
        coefficients[b] = PeakingCoefficients::design(gainSolver.shape(b), currentDb[b]);
        // The state is cleared only when the section ends at exactly 0 dB, matching the skip rule
        // in process, so a section that engages later starts from zero memory.
        if (updatesLeft == 0) {
            stepDb[b] = 0.0;
            if (currentDb[b] == 0.0)
                for (auto& channel : states)
                    channel[b] = SectionState{}; // skipped from now on; start clean next time
        }
    }
}

// The recursion runs on local doubles even though the audio is float; the state is written back
// once per call.
void GraphicEq::processSection(std::size_t band, float* samples, SectionState& state, int numSamples) const {
    const auto& c = coefficients[band];
    double s1 = state.s1, s2 = state.s2;
    for (int i = 0; i < numSamples; ++i) {
        const double x = samples[i];
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        samples[i] = static_cast<float>(y);
    }
    state.s1 = s1;
    state.s2 = s2;
}

void GraphicEq::process(float* const* channels, int numChannels, int numSamples) {
    const std::uint32_t g = generation.load(std::memory_order_acquire);
    if (g != seenGeneration) {
        seenGeneration = g;
        applyNewTargets(true);
    }

    // Channels beyond kMaxChannels have no state and pass through unfiltered.
    const int channelCount = std::min(numChannels, kMaxChannels);
    int done = 0;
    while (done < numSamples) {
        int chunk = numSamples - done;
        // Without a glide, the whole remaining block is one chunk.
        if (updatesLeft > 0) {
            if (samplesToUpdate == 0) {
                advanceGlide();
                samplesToUpdate = kUpdateInterval;
            }
            // A chunk never crosses a redesign point, so each set of coefficients runs for exactly
            // kUpdateInterval samples.
            chunk = std::min(chunk, samplesToUpdate);
            samplesToUpdate -= chunk;
        }
        for (std::size_t b = 0; b < kNumBands; ++b) {
            if (currentDb[b] == 0.0 && stepDb[b] == 0.0)
                continue; // exactly flat and staying so: skipping keeps the null bit-exact
            for (int ch = 0; ch < channelCount; ++ch)
                processSection(b, channels[ch] + done, states[ch][b], chunk);
        }
        done += chunk;
    }
}

} // namespace headset::eq2
