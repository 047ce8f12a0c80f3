// Latency of the headset's audio road, end to end on the real driver host,
// for every "usbbuf" level: an impulse on the software microphone, found
// again in the software headphones by the host's latency probe.
//
//   direct     the driver's own monitoring (microphone -> headphones)
//   link       microphone -> link -> MyAsio -> an echoing ASIO host ->
//              link -> headphones (monitoring routes the link's output 0-1)
//
// With --from playback the impulses are played into the render endpoint
// instead (velorctl play) and timed from the moment the driver takes them
// from the render pin: direct is the driver's own playback path, link goes
// through the echo with "process music" on (link channels 2-3).
//
// Prints a Markdown table; exit code 0 when every measurement ran.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EchoAsioHost.h"
#include "LatencyReport.h"
#include "ImpulseTrain.h"
#include "RealHostProcess.h"
#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "driverlink/XmosDevice.h"
#include "protocol/RequestLayouts.h"

using namespace headset;

namespace {

using namespace driverlink;
using namespace std::chrono_literals;

using ProbeResult = realhost::LatencyReport;

// Time from the host's start until the road is set up and monitored.
constexpr int kSetUpMs = 1500;

bool setControl(XmosDevice& device, protocol::SetCommand command, uint32_t value) {
    const auto request = protocol::makeSet(command, value);
    uint8_t response[128] = {};
    return device.controlRequest(request.data(), 128, response, sizeof response) == 1;
}

int velorctl(const realhost::RealHostProcess& host, const std::string& arguments) {
    const std::string command =
        std::string("'") + VELORCTL_PATH + "' --runtime-dir '" + host.runtimeFolder() + "' " + arguments + " >/dev/null";
    return std::system(command.c_str());
}

// One host per measurement: a fresh state folder, the level set, then either
// the driver alone or the echoed link for `seconds`.
std::optional<ProbeResult> measure(int usbbuf, bool throughLink, bool fromPlayback, double seconds,
                                   std::string& problem) {
    realhost::RealHostProcess host;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> options =
        fromPlayback ? std::vector<std::string>{"--headphones", "probe", "--probe-tap", "render"}
                     : std::vector<std::string>{"--mic", "impulse:200", "--headphones", "probe", "--probe-after",
                                                std::to_string(kSetUpMs)};
    if (!host.start(options)) {
        problem = "host did not start: " + host.log();
        return std::nullopt;
    }
    XmosDevice device;
    if (!device.open() || !setControl(device, protocol::SetCommand::SET_USB_BUFFER, static_cast<uint32_t>(usbbuf))) {
        problem = "cannot set usbbuf";
        return std::nullopt;
    }
    std::this_thread::sleep_for(300ms); // the engines restart with the new block size

    linkprobe::EchoAsioHost echo;
    IASIO* asio = nullptr;
    if (throughLink) {
        IClassFactory* factory = nullptr;
        if (getClassObject(kMyAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
            problem = "no class factory";
            return std::nullopt;
        }
        factory->CreateInstance(nullptr, kMyAsioClassId, reinterpret_cast<void**>(&asio));
        factory->Release();
        if (asio == nullptr || asio->init(nullptr) != ASIOTrue ||
            asio->createBuffers(echo.infos(), 12, 240, echo.callbacks()) != ASE_OK || asio->start() != ASE_OK) {
            problem = "the ASIO engine did not start";
            if (asio) asio->Release();
            return std::nullopt;
        }
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (echo.switches() < 20 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    }
    if (fromPlayback) {
        const std::string impulses = host.folder() + "/impulses.wav";
        if (throughLink) setControl(device, protocol::SetCommand::SET_PROCESS_MUSIC, 1);
        if (!realhost::writeImpulseTrain(impulses, seconds) || velorctl(host, "play '" + impulses + "'") != 0) {
            problem = "cannot play the impulses";
            if (asio) asio->Release();
            return std::nullopt;
        }
    } else {
        setControl(device, protocol::SetCommand::SET_MONITOR, 1);
        // Impulses count from kSetUpMs after the host's start, when monitoring is on.
        const auto counted = started + std::chrono::milliseconds(kSetUpMs);
        if (std::chrono::steady_clock::now() < counted) std::this_thread::sleep_until(counted);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    const bool clean = host.stop();
    if (asio) {
        asio->stop();
        asio->Release();
    }
    const auto result = realhost::LatencyReport::fromHostLog(host.log());
    if (!clean || !result) problem = "no probe report:\n" + host.log();
    return result;
}

std::string cell(const std::optional<ProbeResult>& r) { return r ? r->cell() : "failed"; }

} // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    int first = 1, last = 8;
    bool fromPlayback = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--from" && i + 1 < argc && (std::string(argv[i + 1]) == "playback" || std::string(argv[i + 1]) == "microphone")) {
            fromPlayback = std::string(argv[++i]) == "playback";
        } else if (a == "--usbbuf" && i + 1 < argc) {
            first = last = std::atoi(argv[++i]);
        } else {
            std::printf(
                "usage: link_latency_probe [--seconds S] [--usbbuf N] [--from microphone|playback]\n"
                "Measures microphone (or render endpoint) -> headphones delays on the driver\n"
                "host (%s), directly and through the application link, for usbbuf 1..8.\n",
                realhost::RealHostProcess::executable().c_str());
            return a == "--help" ? 0 : 2;
        }
    }
    if (first < 1 || last > 8 || seconds <= 0) {
        std::fprintf(stderr, "usbbuf must be 1..8 and seconds positive\n");
        return 2;
    }

    bool allRan = true;
    std::printf(
        "| usbbuf | block (frames at 48 kHz) | direct %s: median (ms), min..max | through the link: "
        "median (ms), min..max | impulses heard through the link |\n|---:|---:|---|---|---|\n",
        fromPlayback ? "playback" : "monitoring");
    for (int level = first; level <= last; ++level) {
        std::string problem;
        const auto direct = measure(level, false, fromPlayback, seconds, problem);
        if (!direct) std::fprintf(stderr, "usbbuf %d direct: %s\n", level, problem.c_str());
        const auto link = measure(level, true, fromPlayback, seconds, problem);
        if (!link) std::fprintf(stderr, "usbbuf %d link: %s\n", level, problem.c_str());
        allRan = allRan && direct && link;
        std::printf("| %d | %d | %s | %s | %llu of %llu |\n", level, 48 * level, cell(direct).c_str(),
                    cell(link).c_str(), link ? link->heard : 0ull, link ? link->sent : 0ull);
        std::fflush(stdout);
    }
    return allRan ? 0 : 1;
}
