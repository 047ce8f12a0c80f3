// One second of streaming on the manual clock: the headset's microphone
// (a tone), five IN and two OUT requests circulating, the mixer with the
// link open and running, an application stand-in echoing the link, and
// system playback into the render pin. Run under callgrind to count the
// instructions of streamOneSecond alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=streamOneSecond ./stream_second
#include <cstdio>
#include <vector>

#include "BenchDevice.h"
#include "core/Mixer.h"
#include "core/StreamPin.h"
#include "headset/SineSource.h"
#include "protocol/ControlCodes.h"
#include "protocol/Pins.h"

using namespace headset;

namespace {

struct World {
    BenchDevice bench{"k3"};
    softheadset::SineSource tone{1000.0, -12.0};
    std::shared_ptr<driver::StreamPin> playback;
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<driver::StreamFrame> frames;
    std::vector<uint8_t> linkIn = std::vector<uint8_t>(protocol::kLinkReadMaxBytes);

    World() {
        driver::DeviceContext& d = *bench.device;
        bench.headset->setMicrophoneSource(&tone);
        driver::LinkService::OpenResult opened{};
        d.link.open(nullptr, opened);
        d.link.start();
        d.mixer.set(driver::Setting::SwitchMonitor, 1);
        d.mixer.set(driver::Setting::SwitchProcessMusic, 1);
        protocol::NtStatus status;
        playback = d.streaming.openPin(protocol::wireValue(protocol::PinId::Render), status);
        playback->setState(driver::PinState::Acquire);
        playback->setState(driver::PinState::Pause);
        playback->setState(driver::PinState::Run);
        buffers.assign(4, std::vector<uint8_t>(1920, 0x10));
        frames.resize(4);
        for (size_t i = 0; i < 4; ++i) {
            frames[i].data = buffers[i].data();
            frames[i].size = 1920;
            playback->submit(&frames[i]);
        }
    }
};

__attribute__((noinline)) void streamOneSecond(World& w) {
    driver::DeviceContext& d = *w.bench.device;
    for (int ms = 0; ms < 1000; ++ms) {
        w.bench.clock.advance(1);
        const size_t n = d.link.read(w.linkIn.data(), w.linkIn.size());
        if (n) d.link.write(w.linkIn.data(), n);
        while (driver::StreamFrame* f = w.playback->takeEjected()) w.playback->submit(f);
    }
}

} // namespace

int main() {
    World world;
    streamOneSecond(world);
    const auto stats = world.bench.device->streaming.mixer().statistics();
    const auto hs = world.bench.headset->statistics();
    std::printf("one second streamed: %llu blocks mixed, %llu IN frames, %llu OUT frames, %llu underruns\n",
                static_cast<unsigned long long>(stats.blocksMixed), static_cast<unsigned long long>(hs.inFrames),
                static_cast<unsigned long long>(hs.outFrames), static_cast<unsigned long long>(hs.outUnderruns));
    return stats.blocksMixed > 150 ? 0 : 1;
}
