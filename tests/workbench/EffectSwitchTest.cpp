// Switching effects while the microphone plays: the workbench with the real
// voice changer and the build's effect library, its player inside the device
// manager's callback, and an audio thread that runs that callback back to
// back (under the callback lock, as the stock manager does) while the
// message thread switches between every pair of shipped effects. A steady
// two-tone "voice" goes in; every block that comes out must carry it: no
// block (nor part of one) is silent, none holds a value that is not finite
// or far beyond the input, and a switch makes the audio thread allocate
// nothing. The one silence allowed is the start of a voice effect after a
// plain one: the voice changer, cleared, plays its latency of silence
// rather than the voice it heard before the plain effect.
#include "AllocationCounter.h"
#include "StandInDevice.h"
#include "MessageLoop.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "workbench/MainHostWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace headset;

namespace {

using namespace std::chrono_literals;

constexpr int kBlock = 240;
constexpr double kRate = 48000.0;
// A run of exact zeros this long (1 ms) is silence: the input's two tones
// never give more than one zero sample in a row, and no effect gates.
constexpr int kSilentRun = 48;
// A voice effect chosen after a plain one starts from a cleared voice
// changer: its latency (912 samples) of silence, and its pitch shifter's
// first grains may add a few zeros more as the new voice sets in.
constexpr long kVoiceOnsetSilence = 912 + 2 * kSilentRun;
// Blocks after such a switch returns in which that silence may still start.
constexpr long kVoiceOnsetBlocks = kVoiceOnsetSilence / kBlock + 2;

// A started device of 4 inputs and 4 outputs at 48 kHz, as the headset link.
struct FourByFourDevice : standin::StandInDevice {
    FourByFourDevice() : standin::StandInDevice(4, 48000.0, 240) {}
};

// What the audio thread saw, counted as it goes (it keeps no recording).
struct Findings {
    std::atomic<long> blocks{0};
    std::atomic<long> blocksDuringSwitches{0};
    std::atomic<long> silentRuns{0}; // runs of kSilentRun exact zeros on output 0 or 1
    // Silent runs that start where a voice effect follows a plain one (the
    // voice changer's cleared delay), and the longest run of all, in samples.
    std::atomic<long> voiceOnsetRuns{0};
    std::atomic<long> longestSilentRun{0};
    // The test sets this around loading a voice effect after a plain one:
    // silence starting in a block before this count is that onset.
    std::atomic<long> onsetAllowedBeforeBlock{0};
    std::atomic<long> brokenSamples{0}; // not finite, or far beyond the input's peak of 0.5
    // The most allocations one block made, outside switches and during them.
    // The voice changer's VST3 bridge in the framework allocates in every
    // block it plays; a switch must add nothing to that.
    std::atomic<long> mostAllocationsSteady{0};
    std::atomic<long> mostAllocationsDuringSwitch{0};
};

// The device's side: a phase-continuous microphone signal (220 Hz and
// 1 kHz, peak 0.5) into input 0, the manager's callback, the outputs
// checked sample by sample.
class AudioThread {
public:
    AudioThread(devicemanager::SpecialAudioMgr& m, Findings& f, const std::atomic<bool>& switching)
        : manager(m), findings(f), switchInProgress(switching) {
        for (int c = 0; c < 4; ++c) {
            in[c].assign(kBlock, 0.0f);
            out[c].assign(kBlock, 0.0f);
            inPtrs[c] = in[c].data();
            outPtrs[c] = out[c].data();
        }
        thread = std::thread([this] { run(); });
    }
    ~AudioThread() {
        running = false;
        thread.join();
    }
    void countFromNowOn() { counting = true; }

private:
    void run() {
        testsupport::AllocationCounter::countThisThread();
        while (running) {
            const bool duringSwitch = switchInProgress.load();
            const long allocationsBefore = testsupport::AllocationCounter::counted();
            for (int i = 0; i < kBlock; ++i, ++sampleIndex) {
                const double t = double(sampleIndex) / kRate;
                in[0][size_t(i)] = float(0.3 * std::sin(2 * M_PI * 220.0 * t) + 0.2 * std::sin(2 * M_PI * 1000.0 * t));
            }
            {
                const juce::ScopedLock lock(manager.getAudioCallbackLock());
                manager.audioCallback().audioDeviceIOCallbackWithContext(inPtrs, 4, outPtrs, 4, kBlock, {});
            }
            const long allocated = testsupport::AllocationCounter::counted() - allocationsBefore;
            if (counting)
                check(allocated, duringSwitch || switchInProgress.load());
            ++findings.blocks;
        }
        testsupport::AllocationCounter::countThisThread(false);
    }
    void check(long allocated, bool duringSwitch) {
        auto& most = duringSwitch ? findings.mostAllocationsDuringSwitch : findings.mostAllocationsSteady;
        most = std::max(most.load(), allocated);
        if (duringSwitch)
            ++findings.blocksDuringSwitches;
        for (int c = 0; c < 2; ++c) {
            for (float s : out[c]) {
                if (!std::isfinite(s) || std::abs(s) > 8.0f)
                    ++findings.brokenSamples;
                zeroRun[c] = s == 0.0f ? zeroRun[c] + 1 : 0;
                if (zeroRun[c] == kSilentRun)
                    ++(findings.blocks < findings.onsetAllowedBeforeBlock ? findings.voiceOnsetRuns
                                                                          : findings.silentRuns);
                findings.longestSilentRun = std::max(findings.longestSilentRun.load(), long(zeroRun[c]));
            }
        }
    }

    devicemanager::SpecialAudioMgr& manager;
    Findings& findings;
    const std::atomic<bool>& switchInProgress;
    std::atomic<bool> running{true};
    std::atomic<bool> counting{false};
    std::vector<float> in[4], out[4];
    const float* inPtrs[4];
    float* outPtrs[4];
    long sampleIndex = 0;
    int zeroRun[2] = {0, 0};
    std::thread thread;
};

// The build's library: "default" and every effect in its category folders.
juce::StringArray shippedEffects(const juce::File& effectFolder) {
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator(effectFolder, true, "*.efx"))
        names.add(entry.getFile().getRelativePathFrom(effectFolder).upToLastOccurrenceOf(".efx", false, false));
    names.sort(false);
    return names;
}

TEST(EffectSwitch, NoBlockGoesSilentOrBreaksWhileEffectsSwitchBetweenEveryPair) {
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder(BUILT_DIR);
    components::ComponentPlugins comps;
    comps.loadComponentPlugins(folder);
    ASSERT_NE(comps.get(components::ComponentSlot::voiceChanger), nullptr) << "the voice changer is not built";
    devicemanager::SpecialAudioMgr manager(comps);
    manager.micDenoiseEnabled = false;

    juce::PropertySet settings;
    workbench::WorkbenchSetup setup;
    setup.applicationFolder = folder;
    setup.userFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("switch", "");
    setup.key = graph::GraphFileKey::forApplication(folder);
    setup.settings = &settings;
    setup.components = &comps;
    juce::MessageListener* noOwner = nullptr;
    auto workbench = std::make_unique<workbench::MainHostWindow>(manager, noOwner, setup);
    auto& panel = workbench->getGraphDocument().getEditorPanel();

    const auto effects = shippedEffects(setup.effectFolder());
    ASSERT_GE(effects.size(), 14) << "default, 纯原声 and the twelve voice effects";

    FourByFourDevice device;
    manager.audioCallback().audioDeviceAboutToStart(&device);
    Findings findings;
    std::atomic<bool> switching{false};
    const auto isPlain = [](const juce::String& name) {
        return name == "default" || name.endsWith(juce::String::fromUTF8("纯原声"));
    };
    long voiceAfterPlain = 0;
    {
        AudioThread audio(manager, findings, switching);
        const auto blocksPass = [&](long n) {
            const long target = findings.blocks + n;
            while (findings.blocks < target)
                testloop::pumpFor(1ms);
        };
        // Every effect once, long enough to fill the voice changer's delay
        // with the voice: a delay that never heard anything is silent at
        // first by nature, not by the switch.
        for (const auto& name : effects) {
            ASSERT_TRUE(panel.loadEffect(name)) << name;
            blocksPass(8);
        }
        audio.countFromNowOn();
        blocksPass(8);
        // Loads an effect; after a plain one, a voice effect's onset may be
        // silent for the voice changer's latency.
        juce::String playing = effects[effects.size() - 1];
        const auto load = [&](const juce::String& name) {
            const bool onset = isPlain(playing) && !isPlain(name);
            if (onset) {
                ++voiceAfterPlain;
                findings.onsetAllowedBeforeBlock = std::numeric_limits<long>::max();
            }
            const bool loaded = panel.loadEffect(name);
            // The new effect's rendering takes over from the message loop.
            EXPECT_TRUE(testloop::runPosted());
            if (onset)
                findings.onsetAllowedBeforeBlock = findings.blocks + kVoiceOnsetBlocks;
            playing = name;
            return loaded;
        };
        for (const auto& from : effects) {
            for (const auto& to : effects) {
                if (from == to)
                    continue;
                ASSERT_TRUE(load(from)) << from;
                blocksPass(2);
                switching = true;
                ASSERT_TRUE(load(to)) << to;
                switching = false;
                blocksPass(2);
            }
        }
        blocksPass(8);
    }
    manager.audioCallback().audioDeviceStopped();
    workbench.reset();
    comps.shutdown();
    setup.userFolder.deleteRecursively();

    EXPECT_EQ(findings.silentRuns, 0) << "silent stretches of 1 ms or more";
    // The onset of a voice after a plain effect is silent (nothing old comes
    // out) and no longer than the voice changer's latency and its onset.
    EXPECT_GE(findings.voiceOnsetRuns, 2 * voiceAfterPlain) << "old voice came out of the voice changer's delay";
    EXPECT_LE(findings.longestSilentRun, kVoiceOnsetSilence);
    EXPECT_EQ(findings.brokenSamples, 0);
    EXPECT_LE(findings.mostAllocationsDuringSwitch, findings.mostAllocationsSteady)
        << "a switch allocates on the audio thread";
    // Whether blocks ran while a switch was under way depends on how the
    // machine shares its cores; the message is there to read.
    RecordProperty("blocksDuringSwitches", int(findings.blocksDuringSwitches));
    std::printf("%ld voice effects after a plain one, %ld silent onsets, longest silence %ld samples\n",
                voiceAfterPlain, long(findings.voiceOnsetRuns), long(findings.longestSilentRun));
    std::printf(
        "%ld blocks, %ld of them while a switch was under way; at most %ld allocations in a block "
        "outside switches, %ld during them\n",
        long(findings.blocks), long(findings.blocksDuringSwitches), long(findings.mostAllocationsSteady),
        long(findings.mostAllocationsDuringSwitch));
    EXPECT_GT(findings.blocksDuringSwitches, 0) << "no block ran during a switch: the test proved nothing";
}

} // namespace
