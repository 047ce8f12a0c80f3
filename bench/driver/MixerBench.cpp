// Cost of one mixBlock with the link open and running (the busiest routing),
// for usbbuf 1, 5 and 8 at 48 kHz, mono and stereo microphone. Each
// iteration also does what keeps the rings in steady state: the application
// side reads the link input and writes a block back, and the playback engine
// side returns the headphone block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchDevice.h"
#include "core/Mixer.h"
#include "protocol/ControlCodes.h"

using namespace headset;

namespace {

void mixBlock(benchmark::State& state) {
    const int usbbuf = static_cast<int>(state.range(0));
    const bool mono = state.range(1) != 0;
    BenchDevice bench(mono ? "k1" : "k3");
    driver::DeviceContext& d = *bench.device;
    d.streaming.stopEngines(); // the benchmark drives the mixer itself
    d.usbBuffer = usbbuf;
    d.link.setUsbBufferLevel(8);
    driver::LinkService::OpenResult opened{};
    d.link.open(nullptr, opened);
    d.link.start();
    d.mixer.set(driver::Setting::SwitchMonitor, 1);
    d.mixer.set(driver::Setting::SwitchProcessMusic, 1);

    const uint32_t frameBytes = mono ? 2 : 4;
    const uint32_t packetBytes = 48 * frameBytes;
    const uint32_t byteCount = packetBytes * static_cast<uint32_t>(usbbuf);
    std::vector<uint8_t> block(byteCount);
    std::vector<uint32_t> sizes(static_cast<size_t>(usbbuf), packetBytes);
    auto* s = reinterpret_cast<int16_t*>(block.data());
    for (uint32_t i = 0; i < byteCount / 2; ++i) s[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    const std::vector<uint8_t> original = block;
    const uint32_t frames = byteCount / frameBytes;
    std::vector<uint8_t> linkBlock(frames * protocol::kFrameBytes, 1);
    std::vector<uint8_t> linkInput(protocol::kLinkReadMaxBytes);

    for (auto _ : state) {
        std::copy(original.begin(), original.end(), block.begin());
        d.link.write(linkBlock.data(), linkBlock.size());
        d.streaming.mixer().mixBlock(block.data(), byteCount, sizes.data(), static_cast<uint32_t>(usbbuf));
        d.link.read(linkInput.data(), linkInput.size());
        if (driver::PacketBlock* b = d.streaming.mixer().takeReadyBlock()) d.streaming.mixer().returnBlock(b);
        benchmark::ClobberMemory();
    }
    const double blockSeconds = usbbuf / 1000.0;
    state.counters["frames"] = frames;
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    // Mixing time over the block's duration: CPU seconds per iteration / block seconds.
    state.counters["block_fraction"] =
        benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(mixBlock)
    ->ArgNames({"usbbuf", "mono"})
    ->Args({1, 0})
    ->Args({5, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({5, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMicrosecond);
