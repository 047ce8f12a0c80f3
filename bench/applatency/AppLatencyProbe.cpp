// Latency of the application's audio path, end to end on the real driver
// host, for usbbuf 1, 5 and 8 (or one level given with --usbbuf):
//
//   microphone -> application -> recording: an impulse on the software
//     microphone travels the link to the device manager, through its
//     microphone stage and a callback that sends input 0 to outputs 0-1,
//     back through the link into the driver's recording, where the host's
//     probe finds it (at the mixer, before the recording pin's own queue);
//   playback -> application -> headphones: impulses played into the render
//     endpoint (with "process music" on) travel the link to the device
//     manager, through its playback stage, back through the link into the
//     software headphones; the probe times them from the moment the driver
//     took them from the render pin.
//
// Each is measured with the stages transparent (de-noiser, EQ and virtual
// 7.1 off: the road itself) and with the processors on, whose own delay
// then adds. Prints a Markdown table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "MessageLoop.h"
#include "LatencyReport.h"
#include "ImpulseTrain.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"
#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;

using ProbeResult = realhost::LatencyReport;

// The graph stand-in: the microphone (input 0) to outputs 0 and 1; the
// playback stage fills outputs 2 and 3.
class MicrophoneToOutputs : public juce::AudioIODeviceCallback {
public:
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext&) override {
        for (int k = 0; k < numOutputs; ++k) {
            if (outputs[k] == nullptr) continue;
            if (k < 2 && numInputs > 0 && inputs[0] != nullptr)
                juce::FloatVectorOperations::copy(outputs[k], inputs[0], numSamples);
            else
                juce::FloatVectorOperations::clear(outputs[k], numSamples);
        }
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

enum class Road { MicrophoneToRecording,
                  PlaybackToHeadphones };

struct Measurement {
    Road road;
    int usbbuf;
    bool processors;
    double seconds;
};

std::optional<ProbeResult> measure(const Measurement& m, components::ComponentPlugins& comps, std::string& problem) {
    realhost::RealHostProcess host;
    const bool fromMicrophone = m.road == Road::MicrophoneToRecording;
    const std::vector<std::string> options =
        fromMicrophone ? std::vector<std::string>{"--mic", "impulse:200", "--probe-tap", "capture", "--probe-after", "1500"}
                       : std::vector<std::string>{"--headphones", "probe", "--probe-tap", "render"};
    if (!host.start(options)) {
        problem = "host did not start: " + host.log();
        return std::nullopt;
    }
    const auto velorctl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--runtime-dir", host.runtimeFolder()});
        return testsupport::runTool(VELORCTL_PATH, args);
    };
    if (velorctl({"set", "usbbuf", std::to_string(m.usbbuf)}).exitCode != 0 ||
        velorctl({"set", "process-music", fromMicrophone ? "0" : "1"}).exitCode != 0) {
        problem = "velorctl could not set the driver up";
        return std::nullopt;
    }
    testloop::pumpFor(300ms); // the engines restart with the new block size

    devicemanager::SpecialAudioMgr manager(comps);
    MicrophoneToOutputs graph;
    manager.addAudioCallback(&graph);
    manager.micDenoiseEnabled = m.processors;
    manager.playbackStageEnabled = true;
    manager.eqEnabled = m.processors;
    manager.surroundMode = m.processors ? devicemanager::SurroundMode::Surround : devicemanager::SurroundMode::Off;
    const juce::String error = manager.initialiseWithDefaultDevices(4, 4);
    if (error.isNotEmpty() || manager.getCurrentAudioDevice() == nullptr) {
        problem = "the device did not open: " + error.toStdString();
        return std::nullopt;
    }
    testloop::pumpFor(fromMicrophone ? 1000ms : 300ms); // the microphone's probe counts from 1.5 s on

    if (fromMicrophone) {
        testloop::pumpFor(std::chrono::milliseconds(int(m.seconds * 1000)));
    } else {
        const std::string impulses = host.folder() + "/impulses.wav";
        if (!realhost::writeImpulseTrain(impulses, m.seconds)) {
            problem = "cannot write the impulses";
            return std::nullopt;
        }
        const auto played = velorctl({"play", impulses});
        if (played.exitCode != 0) {
            problem = "velorctl play: " + played.output;
            return std::nullopt;
        }
        testloop::pumpFor(200ms);
    }
    const bool clean = host.stop();
    manager.closeAudioDevice();
    manager.removeAudioCallback(&graph);
    const std::string log = host.log();
    const auto result = realhost::LatencyReport::fromHostLog(log);
    if (!clean || !result) problem = "no probe report:\n" + log;
    // The host's stream statistics (late answers, resynchronisations) beside
    // each figure, on stderr.
    const size_t statistics = log.find("statistics ");
    if (result && statistics != std::string::npos)
        std::fprintf(stderr, "usbbuf %d %s%s: %s; %s\n", m.usbbuf, fromMicrophone ? "microphone" : "playback",
                     m.processors ? " with processors" : "", result->cell().c_str(),
                     log.substr(statistics, log.find('\n', statistics) - statistics).c_str());
    return result;
}

std::string cell(const std::optional<ProbeResult>& r) { return r ? r->cell() : "failed"; }

} // namespace

int main(int argc, char** argv) {
    std::vector<int> levels = {1, 5, 8};
    double seconds = 2.0;
    int repeats = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--usbbuf" && i + 1 < argc) {
            levels = {std::atoi(argv[++i])};
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--repeat" && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else {
            std::printf(
                "usage: app_latency_probe [--usbbuf N] [--seconds S] [--repeat R]\n"
                "Each cell: the median of the runs' medians in frames (ms), and the least and\n"
                "greatest delay seen over R runs (3 by default).\n");
            return a == "--help" ? 0 : 2;
        }
    }
    for (int level : levels)
        if (level < 1 || level > 8) {
            std::fprintf(stderr, "usbbuf must be 1..8\n");
            return 2;
        }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    components::ComponentPlugins comps;
    comps.loadComponentPlugins(juce::File(BUILT_DIR));

    bool allRan = true;
    std::printf(
        "| usbbuf | microphone -> application -> recording | the same, de-noiser on | playback -> "
        "application -> headphones | the same, EQ and virtual 7.1 on |\n|---:|---|---|---|---|\n");
    for (int level : levels) {
        std::string cells[4];
        int column = 0;
        for (Road road : {Road::MicrophoneToRecording, Road::PlaybackToHeadphones})
            for (bool processors : {false, true}) {
                // A block the application misses at start-up (its first
                // blocks are the slowest) leaves the link one block ahead
                // for the rest of the run: several runs show both figures.
                std::optional<ProbeResult> all;
                std::vector<unsigned> medians;
                for (int run = 0; run < repeats; ++run) {
                    std::string problem;
                    const auto r = measure({road, level, processors, seconds}, comps, problem);
                    if (!r) std::fprintf(stderr, "usbbuf %d: %s\n", level, problem.c_str());
                    allRan = allRan && r.has_value();
                    if (!r || r->heard == 0) continue;
                    medians.push_back(r->median);
                    if (!all) {
                        all = r;
                        continue;
                    }
                    all->sent += r->sent;
                    all->heard += r->heard;
                    all->minimum = std::min(all->minimum, r->minimum);
                    all->maximum = std::max(all->maximum, r->maximum);
                }
                if (all) {
                    std::sort(medians.begin(), medians.end());
                    all->median = medians[medians.size() / 2];
                } else {
                    all = ProbeResult{}; // nothing heard in any run
                }
                cells[column++] = cell(all);
            }
        std::printf("| %d | %s | %s | %s | %s |\n", level, cells[0].c_str(), cells[1].c_str(), cells[2].c_str(),
                    cells[3].c_str());
        std::fflush(stdout);
    }
    comps.shutdown();
    return allRan ? 0 : 1;
}
