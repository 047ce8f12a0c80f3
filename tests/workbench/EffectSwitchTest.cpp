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
#include "graph/GraphFileCipher.h"
#include "workbench/MainHostWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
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

// The workbench with the real voice changer, the build's components and a
// started device, the audio thread running its callback; `applicationFolder`
// holds the effect library it loads from.
class EffectSwitch : public ::testing::Test {
protected:
    void startWorkbench(const juce::File& applicationFolder) {
        comps.loadComponentPlugins(builtFolder);
        ASSERT_NE(comps.get(components::ComponentSlot::voiceChanger), nullptr) << "the voice changer is not built";
        manager = std::make_unique<devicemanager::SpecialAudioMgr>(comps);
        manager->micDenoiseEnabled = false;
        setup.applicationFolder = applicationFolder;
        setup.userFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("switch", "");
        setup.key = graph::GraphFileKey::forApplication(builtFolder);
        setup.settings = &settings;
        setup.components = &comps;
        juce::MessageListener* noOwner = nullptr;
        workbench = std::make_unique<workbench::MainHostWindow>(*manager, noOwner, setup);
        manager->audioCallback().audioDeviceAboutToStart(&device);
        audio = std::make_unique<AudioThread>(*manager, findings, switching);
    }

    void TearDown() override {
        audio.reset();
        if (manager != nullptr)
            manager->audioCallback().audioDeviceStopped();
        workbench.reset();
        comps.shutdown();
        setup.userFolder.deleteRecursively();
    }

    workbench::GraphEditorPanel& panel() { return workbench->getGraphDocument().getEditorPanel(); }

    // Waits (message loop running) until the audio thread has played `n` more blocks.
    void blocksPass(long n) {
        const long target = findings.blocks + n;
        while (findings.blocks < target)
            testloop::pumpFor(1ms);
    }

    // Loads an effect and runs the message loop until its rendering has
    // taken over. `voiceOnset`: the effect starts the voice changer after a
    // plain one, whose latency of silence is allowed.
    bool load(const juce::String& name, bool voiceOnset) {
        if (voiceOnset)
            findings.onsetAllowedBeforeBlock = std::numeric_limits<long>::max();
        const bool loaded = panel().loadEffect(name);
        EXPECT_TRUE(testloop::runPosted());
        if (voiceOnset)
            findings.onsetAllowedBeforeBlock = findings.blocks + kVoiceOnsetBlocks;
        return loaded;
    }

    void printFindings() const {
        std::printf(
            "%ld blocks, %ld of them while a switch was under way; at most %ld allocations in a block "
            "outside switches, %ld during them; longest silence %ld samples\n",
            long(findings.blocks), long(findings.blocksDuringSwitches), long(findings.mostAllocationsSteady),
            long(findings.mostAllocationsDuringSwitch), long(findings.longestSilentRun));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File builtFolder{BUILT_DIR};
    components::ComponentPlugins comps;
    std::unique_ptr<devicemanager::SpecialAudioMgr> manager;
    juce::PropertySet settings;
    workbench::WorkbenchSetup setup;
    std::unique_ptr<workbench::MainHostWindow> workbench;
    FourByFourDevice device;
    Findings findings;
    std::atomic<bool> switching{false};
    std::unique_ptr<AudioThread> audio;
};

TEST_F(EffectSwitch, NoBlockGoesSilentOrBreaksWhileEffectsSwitchBetweenEveryPair) {
    ASSERT_NO_FATAL_FAILURE(startWorkbench(builtFolder));
    const auto effects = shippedEffects(setup.effectFolder());
    ASSERT_GE(effects.size(), 14) << "default, 纯原声 and the twelve voice effects";

    const auto isPlain = [](const juce::String& name) {
        return name == "default" || name.endsWith(juce::String::fromUTF8("纯原声"));
    };
    long voiceAfterPlain = 0;
    // Every effect once, long enough to fill the voice changer's delay with
    // the voice: a delay that never heard anything is silent at first by
    // nature, not by the switch.
    for (const auto& name : effects) {
        ASSERT_TRUE(panel().loadEffect(name)) << name;
        blocksPass(8);
    }
    audio->countFromNowOn();
    blocksPass(8);
    // After a plain effect, a voice effect's onset may be silent for the
    // voice changer's latency.
    juce::String playing = effects[effects.size() - 1];
    const auto loadAfter = [&](const juce::String& name) {
        const bool onset = isPlain(playing) && !isPlain(name);
        voiceAfterPlain += onset ? 1 : 0;
        playing = name;
        return load(name, onset);
    };
    for (const auto& from : effects) {
        for (const auto& to : effects) {
            if (from == to)
                continue;
            ASSERT_TRUE(loadAfter(from)) << from;
            blocksPass(2);
            switching = true;
            ASSERT_TRUE(loadAfter(to)) << to;
            switching = false;
            blocksPass(2);
        }
    }
    blocksPass(8);
    audio.reset();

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
    std::printf("%ld voice effects after a plain one, %ld silent onsets\n", voiceAfterPlain,
                long(findings.voiceOnsetRuns));
    printFindings();
    EXPECT_GT(findings.blocksDuringSwitches, 0) << "no block ran during a switch: the test proved nothing";
}

// A user's effect: the voice changer on output 0 and the microphone itself
// on output 1, a dry path the graph delays by the voice changer's latency
// to match. Made from a shipped voice effect (its voice changer settings)
// by taking output 1 from the microphone instead.
void writeDryPathEffect(const graph::GraphFileKey& key, const juce::File& shipped, const juce::File& target) {
    juce::MemoryBlock bytes;
    ASSERT_TRUE(shipped.loadFileAsData(bytes)) << shipped.getFullPathName();
    const auto plain = graph::GraphFileCipher(key).decrypt(bytes);
    ASSERT_TRUE(plain.has_value());
    auto document = juce::parseXML(plain->toString());
    ASSERT_NE(document, nullptr);
    for (auto* connection : document->getChildWithTagNameIterator("CONNECTION"))
        if (connection->getIntAttribute("dstFilter") == 2 && connection->getIntAttribute("dstChannel") == 1) {
            connection->setAttribute("srcFilter", 1);
            connection->setAttribute("srcChannel", 0);
        }
    ASSERT_TRUE(target.getParentDirectory().createDirectory());
    const auto encrypted = graph::GraphFileCipher(key).encrypt(document->toString());
    ASSERT_TRUE(target.replaceWithData(encrypted.getData(), encrypted.getSize()));
}

// Switches among effects with a dry path beside the voice changer: the dry
// path's delay is the graph's own and keeps its history across a switch,
// so neither output has a silent stretch, for a switch to another such
// effect or to the same one again. (The framework's own alignment started
// empty at every switch: 19 ms of silence on the dry path each time.)
TEST_F(EffectSwitch, ADryPathBesideTheVoiceChangerPlaysOnThroughEverySwitch) {
    const auto application = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("dry", "");
    const auto key = graph::GraphFileKey::forApplication(builtFolder);
    const auto library = builtFolder.getChildFile("effect");
    const auto effects = application.getChildFile("effect");
    ASSERT_TRUE(effects.createDirectory());
    ASSERT_TRUE(library.getChildFile("default.efx").copyFileTo(effects.getChildFile("default.efx")));
    const juce::StringArray voices{juce::String::fromUTF8("变声/男变女"), juce::String::fromUTF8("变声/怪兽")};
    for (const auto& voice : voices)
        ASSERT_NO_FATAL_FAILURE(writeDryPathEffect(key, library.getChildFile(voice + ".efx"),
                                                   effects.getChildFile("dry/" + voice + ".efx")));
    ASSERT_NO_FATAL_FAILURE(startWorkbench(application));

    struct Switch {
        const char* what;
        int from, to; // in `voices`
    };
    const Switch switches[] = {
        {"to the same effect", 0, 0},
        {"to another effect", 0, 1},
        {"back", 1, 0},
        {"to the same effect", 1, 1},
    };
    // The first voice after "default": the voice changer and the dry path
    // start from silence, and are given time to fill.
    ASSERT_TRUE(load("dry/" + voices[0], true));
    blocksPass(16);
    audio->countFromNowOn();
    for (int round = 0; round < 8; ++round) {
        for (const auto& [what, from, to] : switches) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(load("dry/" + voices[from], false));
            blocksPass(2);
            switching = true;
            ASSERT_TRUE(load("dry/" + voices[to], false));
            switching = false;
            blocksPass(2);
        }
    }
    blocksPass(8);
    audio.reset();
    application.deleteRecursively();

    EXPECT_EQ(findings.silentRuns, 0) << "silent stretches of 1 ms or more (the dry path restarted)";
    EXPECT_EQ(findings.brokenSamples, 0);
    EXPECT_LE(findings.mostAllocationsDuringSwitch, findings.mostAllocationsSteady)
        << "a switch allocates on the audio thread";
    printFindings();
    EXPECT_GT(findings.blocksDuringSwitches, 0) << "no block ran during a switch: the test proved nothing";
}

} // namespace
