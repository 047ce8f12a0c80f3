// Latency through the ALSA plug-in, measured by the driver host's probe on
// the headset's 1 ms clock (exact to the sample):
//
//   playback   aplay plays an impulse train into velorcn_raw; the probe
//              counts an impulse as sent when the mixer takes it from the
//              render pin and as heard in the headphones. Beside it the
//              same file through velorctl play, the driver's own client.
//   loop       a program records velorcn_raw and plays what it records
//              back into velorcn_raw, one period at a time; the probe sends
//              impulses on the microphone and hears them in the headphones:
//              the whole road through both endpoints and both ALSA buffers.
//
// Usage: alsa_latency_probe [SECONDS]   (per measurement, default 3)
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ImpulseTrain.h"
#include "LatencyReport.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"

using namespace headset;

namespace {

using realhost::RealHostProcess;
using realhost::TempFolder;
using testsupport::runTool;

std::string runAndReport(TempFolder& folder, const std::vector<std::string>& hostOptions, unsigned usbbuf,
                         const std::function<bool(const std::string& runtimeDir)>& play) {
    RealHostProcess host(folder.path() + "/state", folder.path() + "/run");
    if (!host.start(hostOptions)) return "host did not start";
    ::setenv("VELORCN_RUNTIME_DIR", host.runtimeFolder().c_str(), 1);
    runTool(VELORCTL_PATH, {"--runtime-dir", host.runtimeFolder(), "set", "usbbuf", std::to_string(usbbuf)});
    const bool ok = play(host.runtimeFolder());
    host.stop();
    const auto report = realhost::LatencyReport::fromHostLog(host.log());
    if (!ok) return "the client failed";
    return report ? report->cell() : "no probe report";
}

// Records one period, plays it back; the playback queue starts with one
// period of silence so the two streams never starve each other. An xrun
// starts the pair afresh (recovering one side alone would leave the loop a
// period longer each time). Runs real-time where granted, as a low-latency
// program would.
std::atomic<int> xruns{0};

bool startPair(snd_pcm_t* in, snd_pcm_t* out, std::vector<int16_t>& silence, snd_pcm_uframes_t period) {
    snd_pcm_drop(in);
    snd_pcm_drop(out);
    std::fill(silence.begin(), silence.end(), 0);
    return snd_pcm_prepare(in) == 0 && snd_pcm_prepare(out) == 0 &&
           snd_pcm_writei(out, silence.data(), period) == static_cast<long>(period) && snd_pcm_start(in) == 0;
}

bool loop(snd_pcm_uframes_t period, double seconds) {
    sched_param priority{};
    priority.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) - 10);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    snd_pcm_t *in = nullptr, *out = nullptr;
    if (snd_pcm_open(&in, "velorcn_raw", SND_PCM_STREAM_CAPTURE, 0) < 0) return false;
    if (snd_pcm_open(&out, "velorcn_raw", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    bool ok = true;
    for (snd_pcm_t* pcm : {in, out}) {
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        ok = ok && snd_pcm_hw_params_any(pcm, hw) >= 0 &&
             snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
             snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) == 0 &&
             snd_pcm_hw_params_set_channels(pcm, hw, 2) == 0 &&
             snd_pcm_hw_params_set_rate(pcm, hw, 48000, 0) == 0 &&
             snd_pcm_hw_params_set_period_size(pcm, hw, period, 0) == 0 &&
             snd_pcm_hw_params_set_periods(pcm, hw, 4, 0) == 0 && snd_pcm_hw_params(pcm, hw) == 0;
    }
    std::vector<int16_t> block(2 * period, 0);
    ok = ok && startPair(in, out, block, period);
    const long periods = static_cast<long>(seconds * 48000 / period);
    for (long i = 0; ok && i < periods; ++i) {
        const long r = snd_pcm_readi(in, block.data(), period);
        const long w = r == static_cast<long>(period) ? snd_pcm_writei(out, block.data(), period) : r;
        if (w == -EPIPE || r == -EPIPE) {
            ++xruns;
            ok = startPair(in, out, block, period);
        } else {
            ok = w == static_cast<long>(period);
        }
    }
    snd_pcm_close(in);
    snd_pcm_close(out);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    ::setenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" VELORCN_BUILD_CONF, 1);
    TempFolder folder;
    const std::string impulses = folder.path() + "/impulses.wav";
    if (!realhost::writeImpulseTrain(impulses, seconds)) return 1;

    std::printf(
        "| usbbuf | block | playback, velorctl (driver's own) | playback, aplay -D velorcn_raw | "
        "loop through velorcn_raw, period = block | the same, period = 2 blocks |\n");
    std::printf("|---:|---:|---|---|---|---|\n");
    for (unsigned usbbuf : {2u, 5u, 8u}) {
        const unsigned block = 48 * usbbuf;
        const std::vector<std::string> tap = {"--mic", "silence", "--headphones", "probe", "--probe-tap", "render"};
        const std::string own = runAndReport(folder, tap, usbbuf, [&](const std::string& dir) {
            return runTool(VELORCTL_PATH, {"--runtime-dir", dir, "play", impulses}).exitCode == 0;
        });
        const std::string aplay = runAndReport(folder, tap, usbbuf, [&](const std::string&) {
            return runTool("/usr/bin/aplay", {"-q", "-D", "velorcn_raw", impulses}).exitCode == 0;
        });
        const std::vector<std::string> mic = {"--mic", "impulse:200", "--headphones", "probe"};
        const std::string loop1 = runAndReport(folder, mic, usbbuf, [&](const std::string&) { return loop(block, seconds); });
        const std::string loop2 =
            runAndReport(folder, mic, usbbuf, [&](const std::string&) { return loop(2 * block, seconds); });
        std::printf("| %u | %u | %s | %s | %s | %s |\n", usbbuf, block, own.c_str(), aplay.c_str(), loop1.c_str(),
                    loop2.c_str());
        std::fprintf(stderr, "usbbuf %u: %d xruns in the loops\n", usbbuf, xruns.exchange(0));
        std::fflush(stdout);
    }
    return 0;
}
