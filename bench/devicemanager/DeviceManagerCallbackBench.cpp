// One block of the application's audio callback as the ZOR device delivers
// it (48 kHz, 240 samples, 4 inputs and 4 outputs): the microphone through
// the de-noiser, a pass-through callback, the system playback through the
// EQ component (a setting within +-10 dB) and the virtual 7.1 processor;
// then each of the three alone, and the plain stages (copies only).
//
// Run under Xvfb (plug-in hosting needs a display):
//   xvfb-run -a build/release/bench/devicemanager/devicemanager_callback_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"

using namespace headset;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 240;
constexpr int kChannels = 4;

struct PassThrough final : juce::AudioIODeviceCallback {
    void audioDeviceIOCallbackWithContext(const float* const* ins, int, float* const* outs, int numOuts, int n,
                                          const juce::AudioIODeviceCallbackContext&) override {
        for (int ch = 0; ch < numOuts; ++ch) juce::FloatVectorOperations::copy(outs[ch], ins[0], n);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

// A second of signal per input: a voice-like tone with noise on the
// microphone, two tones with noise on the playback pair.
std::vector<std::vector<float>> makeInputs() {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<std::vector<float>> inputs(kChannels, std::vector<float>(size_t(kRate)));
    for (size_t i = 0; i < inputs[0].size(); ++i) {
        const double t = double(i) / kRate;
        inputs[0][i] = float(0.3 * std::sin(2 * M_PI * 180 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t))) + noise(random);
        inputs[1][i] = inputs[0][i];
        inputs[2][i] = float(0.2 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 3000 * t)) + noise(random);
        inputs[3][i] = float(0.2 * std::sin(2 * M_PI * 660 * t) + 0.1 * std::sin(2 * M_PI * 5000 * t)) + noise(random);
    }
    return inputs;
}

// Argument: the stages switched on, a bit mask of kDenoise, kEq and kSurround.
constexpr int kDenoise = 1, kEq = 2, kSurround = 4;

void BM_ApplicationCallback(benchmark::State& state) {
    const auto stages = int(state.range(0));
    components::ComponentPlugins comps;
    comps.loadComponentPlugins(juce::File(BUILT_DIR));
    if (!comps.get(components::ComponentSlot::eq) || !comps.get(components::ComponentSlot::denoise4)) {
        state.SkipWithError("EQ2 or the de-noiser is missing from comps/; build the plug-ins first");
        return;
    }
    for (int band = 0; band < 15; ++band) // gains of -10..+10 dB: dB = value * 48 - 24
        comps.setParameter(components::ComponentSlot::eq, band, float((24.0 + 10.0 * std::sin(band)) / 48.0));

    devicemanager::SpecialAudioMgr manager(comps);
    PassThrough passThrough;
    manager.addAudioCallback(&passThrough);
    manager.micDenoiseEnabled = (stages & kDenoise) != 0;
    manager.playbackStageEnabled = true;
    manager.eqEnabled = (stages & kEq) != 0;
    manager.surroundMode = (stages & kSurround) ? devicemanager::SurroundMode::Surround : devicemanager::SurroundMode::PlainPlaybackStage;
    // What a device start at 48 kHz does.
    comps.prepareEqComponent(kRate);
    manager.surroundProcessor().prepareToPlay(kRate, 512);
    manager.micDenoiser().prepareToPlay(kRate, 512);

    const auto inputs = makeInputs();
    std::vector<std::vector<float>> outputs(kChannels, std::vector<float>(kBlock));
    std::vector<const float*> in(kChannels);
    std::vector<float*> out(kChannels);
    for (int ch = 0; ch < kChannels; ++ch) out[size_t(ch)] = outputs[size_t(ch)].data();
    auto& callback = manager.audioCallback();

    size_t position = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        for (int ch = 0; ch < kChannels; ++ch) in[size_t(ch)] = inputs[size_t(ch)].data() + position;
        callback.audioDeviceIOCallbackWithContext(in.data(), kChannels, out.data(), kChannels, kBlock, {});
        benchmark::DoNotOptimize(outputs[2][0]);
        position = position + 2 * kBlock <= inputs[0].size() ? position + kBlock : 0;
        ++blocks;
    }
    // CPU seconds per second of audio (printed as an inverted rate: "12ms" is 0.012).
    state.counters["cpu_fraction"] =
        benchmark::Counter(double(blocks) * kBlock / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    manager.removeAudioCallback(&passThrough);
}
// All three first (the figure that counts), then each alone and none.
BENCHMARK(BM_ApplicationCallback)
    ->ArgName("stages")
    ->Arg(kDenoise | kEq | kSurround)
    ->Arg(kDenoise)
    ->Arg(kEq)
    ->Arg(kSurround)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    juce::ScopedJuceInitialiser_GUI juceRunning;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
