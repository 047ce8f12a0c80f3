// CPU cost of the voice changer at 48 kHz, stereo, 256-sample blocks, on a
// speech-like signal. The counter cpu_fraction is processing time per second
// of audio (0.01 = 1 % of one core).

#include "ParameterTable.h"
#include "PresetTable.h"
#include "VoiceChanger.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using headset::manipulator::ParameterTable;
using headset::manipulator::PresetTable;
using headset::manipulator::VoiceChanger;
using headset::manipulator::VoiceSettings;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// One second of a voiced buzz with a wandering f0, alternating with noise:
// enough to keep the period detector and every module busy.
std::vector<float> testSignal() {
    std::vector<float> x(static_cast<std::size_t>(kRate));
    double phase = 0.0;
    unsigned noise = 1;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if ((i / 12000) % 4 == 3) {
            noise = noise * 1664525u + 1013904223u;
            x[i] = 0.05f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
            continue;
        }
        phase += (130.0 + 20.0 * std::sin(2.0 * std::numbers::pi * t)) / kRate;
        double v = 0.0;
        for (int k = 1; k <= 20; ++k) v += std::sin(2.0 * std::numbers::pi * k * phase) / k;
        x[i] = static_cast<float>(0.2 * v);
    }
    return x;
}

void runOneSecond(benchmark::State& state, VoiceChanger& changer) {
    const std::vector<float> source = testSignal();
    std::vector<float> left = source, right = source;
    for (auto _ : state) {
        for (std::size_t start = 0; start + kBlock <= left.size(); start += kBlock) {
            float* channels[2] = {left.data() + start, right.data() + start};
            changer.process(channels, 2, kBlock);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        left = source;
        right = source;
        state.ResumeTiming();
    }
    const double audioSeconds = static_cast<double>(left.size() / kBlock * kBlock) / kRate;
    state.counters["cpu_fraction"] = benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VoiceChangerPreset(benchmark::State& state) {
    const int preset = static_cast<int>(state.range(0));
    VoiceChanger changer;
    changer.applyPreset(preset);
    changer.prepare(kRate);
    state.SetLabel(std::string(PresetTable::all()[static_cast<std::size_t>(preset)].name));
    runOneSecond(state, changer);
}
BENCHMARK(BM_VoiceChangerPreset)->DenseRange(0, PresetTable::count() - 1)->Unit(benchmark::kMillisecond);

// Every module on at once, with the shifter at its most expensive corner
// (pitch up, formant down: the most overlapping grains).
void BM_VoiceChangerEverythingOn(benchmark::State& state) {
    VoiceChanger changer;
    VoiceSettings s;
    s.pitchSemitones = 12.0f;
    s.formantSemitones = -12.0f;
    s.driveDb = 12.0f;
    s.highPassHz = 200.0f;
    s.lowPassHz = 5000.0f;
    s.lowShelfDb = 3.0f;
    s.highShelfDb = 3.0f;
    s.ringMix = 0.5f;
    s.compRatio = 4.0f;
    s.compThresholdDb = -30.0f;
    s.echoMix = 0.3f;
    s.reverbMix = 0.3f;
    changer.setSettings(s);
    changer.prepare(kRate);
    runOneSecond(state, changer);
}
BENCHMARK(BM_VoiceChangerEverythingOn)->Unit(benchmark::kMillisecond);

} // namespace
