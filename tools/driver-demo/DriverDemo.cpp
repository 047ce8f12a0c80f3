// driver-demo: the driver on a software headset, in real time, in one process.
//
// It loads the driver against a registry kept in a state directory, plugs in
// a software headset (a tone on its microphone), plays a tone of its own into
// the render pin, records from the capture pin, opens the application link
// and echoes it, and prints the device state and the streaming figures once
// a second. Headphone audio can be written to a WAV file.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CaptureEngine.h"
#include "core/DeviceContext.h"
#include "core/Driver.h"
#include "core/Mixer.h"
#include "core/PlaybackEngine.h"
#include "core/StreamPin.h"
#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "headset/SineSource.h"
#include "headset/SoftwareHeadset.h"
#include "headset/WavFileSink.h"
#include "kernel/KernelLog.h"
#include "kernel/Registry.h"
#include "protocol/ControlCodes.h"
#include "protocol/Pins.h"

using namespace headset;

namespace {

// Set by the signal handlers and polled by the main loop; a volatile sig_atomic_t is the type a
// handler may write.
volatile std::sig_atomic_t gStop = 0;

// An empty stateDir is replaced in main by a directory under the system temp path; an empty
// headphones path means no WAV output.
struct Options {
    std::string model = "k3";
    int seconds = 5;
    std::string stateDir;
    std::string headphones;
    bool link = true;
};

void usage() {
    std::printf(
        "usage: driver-demo [--headset MODEL] [--seconds N] [--state-dir DIR] [--headphones FILE.wav] [--no-link]\n"
        "  MODEL: k1 k2 k2b k2c k3 k4 other single (default k3)\n");
}

// Walks argv once, and value() consumes the following argument. A flag given last without its
// value fails the check and falls through to the unknown-option error. A --seconds value that atoi
// turns into 0 or less, such as "abc" or "-3", is rejected the same way.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headset" && value(o.model)) continue;
        if (a == "--state-dir" && value(o.stateDir)) continue;
        if (a == "--headphones" && value(o.headphones)) continue;
        if (a == "--seconds" && value(v)) {
            o.seconds = std::atoi(v.c_str());
            if (o.seconds > 0) continue;
        }
        if (a == "--no-link") {
            o.link = false;
            continue;
        }
        // Help prints usage and exits with status 0 at once, before any later options are read.
        if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        }
        std::fprintf(stderr, "driver-demo: unknown or incomplete option '%s'\n", a.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    const softheadset::HeadsetModel* model = softheadset::findHeadsetModel(o.model);
    if (!model) {
        std::fprintf(stderr, "driver-demo: no headset model '%s'\n", o.model.c_str());
        return 2;
    }
    if (o.stateDir.empty())
        o.stateDir = (std::filesystem::temp_directory_path() / "velorcn-demo-state").string();
    // Captureless lambdas convert to plain function pointers, which is what std::signal accepts.
    std::signal(SIGINT, [](int) { gStop = 1; });
    std::signal(SIGTERM, [](int) { gStop = 1; });
    kernel::setKernelLogLevel(kernel::LogLevel::Warning);

    // The hive reads the state directory, the driver is built on it, and the headset is driven by
    // the real-time clock. phones receives raw pointers to voice and to the optional WAV sink.
    kernel::RegistryHive hive(o.stateDir);
    driver::Driver driver(hive, "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\brimvolta-velorcn-service");
    softheadset::FrameClock clock(softheadset::FrameClock::Mode::RealTime);
    softheadset::SoftwareHeadset phones(*model, clock);
    softheadset::SineSource voice(440.0, -12.0);
    phones.setMicrophoneSource(&voice);
    std::unique_ptr<softheadset::WavFileSink> wav;
    if (!o.headphones.empty()) {
        std::string error;
        wav = softheadset::WavFileSink::open(o.headphones, error);
        if (!wav) {
            std::fprintf(stderr, "driver-demo: %s\n", error.c_str());
            return 1;
        }
        phones.setHeadphoneSink(wav.get());
    }

    auto device = driver.addDevice(phones, {});
    driver.startDevice(*device);
    clock.start();
    std::printf("driver-demo: %s (%04x:%04x) started at %d Hz, usbbuf %d, state in %s\n", model->product,
                device->vendorId(), device->productId(), device->currentRate.load(), device->usbBuffer.load(),
                o.stateDir.c_str());

    // System playback: a 660 Hz tone at -18 dBFS into the render pin.
    protocol::NtStatus status;
    // openPin may return null and reports why in status; every later use of playback checks it
    // first.
    auto playback = device->streaming.openPin(protocol::wireValue(protocol::PinId::Render), status);
    // Four buffers of 960 interleaved stereo samples, that is 480 frames each, or 10 ms at 48000
    // Hz. Each StreamFrame is paired with the buffer of the same index.
    std::vector<std::vector<int16_t>> buffers(4, std::vector<int16_t>(960));
    std::vector<driver::StreamFrame> frames(4);
    double phase = 0;
    // Writes the same sample to both channels. An amplitude of 4100 out of 32767 is about -18
    // dBFS, and the phase advances by 2π·660/rate per frame, so the tone stays at 660 Hz whatever
    // rate the device runs. size is in bytes (1920 per buffer), and cookie is the buffer's index,
    // taken by pointer difference, so an ejected frame can find its buffer again.
    auto fill = [&](driver::StreamFrame& f, std::vector<int16_t>& b) {
        for (size_t k = 0; k < b.size(); k += 2) {
            b[k] = b[k + 1] = static_cast<int16_t>(4100 * std::sin(phase));
            phase += 2 * M_PI * 660.0 / device->currentRate.load();
        }
        f.data = reinterpret_cast<uint8_t*>(b.data());
        f.size = static_cast<uint32_t>(b.size() * 2);
        f.cookie = static_cast<uint64_t>(&b - buffers.data());
        playback->submit(&f);
    };
    if (playback) {
        // Steps the pin through Acquire and Pause to Run, in that order, before the first submit,
        // then queues all four frames.
        playback->setState(driver::PinState::Acquire);
        playback->setState(driver::PinState::Pause);
        playback->setState(driver::PinState::Run);
        for (size_t i = 0; i < frames.size(); ++i) fill(frames[i], buffers[i]);
    } else {
        std::printf("driver-demo: no render pin (%s)\n", protocol::statusName(status));
    }

    // The application's link, echoed back as a processing application would.
    driver::LinkService::OpenResult opened{};
    // The link is skipped for single-interface headsets and with --no-link; on success, open fills
    // in the token, rate and buffer size printed below.
    if (o.link && !device->singleInterface() && device->link.open(nullptr, opened)) {
        device->link.start();
        std::printf("driver-demo: link open, token %08x, %d Hz, asiobuf %d\n", opened.token, opened.rate,
                    opened.asioBuffer);
    }
    std::vector<uint8_t> linkIn(protocol::kLinkReadMaxBytes);

    // One tick per millisecond. Sleeping until begin + (tick+1) ms, rather than for 1 ms, keeps
    // the ticks from drifting as each tick's work takes time. Each tick echoes any link bytes back
    // and refills every frame the pin has handed back into its own buffer.
    const auto begin = std::chrono::steady_clock::now();
    for (int tick = 0; tick < o.seconds * 1000 && !gStop; ++tick) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(tick + 1));
        if (const size_t n = device->link.read(linkIn.data(), linkIn.size())) device->link.write(linkIn.data(), n);
        if (playback)
            while (driver::StreamFrame* f = playback->takeEjected()) fill(*f, buffers[f->cookie]);
        // True at ticks 999, 1999, and so on, so statistics print once a second, and (tick+1)/1000
        // gives the whole seconds elapsed.
        if (tick % 1000 == 999) {
            const auto m = device->streaming.mixer().statistics();
            const auto h = phones.statistics();
            std::printf(
                "t=%ds blocks %llu, mic frames %llu, headphone frames %llu, underruns %llu, link %u, "
                "render position %llu bytes\n",
                (tick + 1) / 1000, static_cast<unsigned long long>(m.blocksMixed),
                static_cast<unsigned long long>(h.inFrames), static_cast<unsigned long long>(h.outFrames),
                static_cast<unsigned long long>(h.outUnderruns), static_cast<unsigned>(device->link.state()),
                static_cast<unsigned long long>(playback ? playback->bytePosition() : 0));
            std::fflush(stdout);
        }
    }

    // The link is closed and the driver shut down before the pin, the clock and the device are
    // released. The WAV file is closed last, after the headset can no longer write to it.
    device->link.closeLink();
    driver.shutdown();
    playback.reset();
    clock.stop();
    device.reset();
    if (wav) wav->close();
    std::printf("driver-demo: stopped, settings saved\n");
    return 0;
}
