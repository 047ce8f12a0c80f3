// The manager's audio callback driven directly with small fake blocks: the
// microphone stage in front of the registered callbacks, the playback stage
// behind them, what runs when, buffer growth, and that a running callback
// does not allocate.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "AllocationCounter.h"
#include "OffsetComponent.h"
#include "StandInDevice.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "surround/SurroundPlugin.h"

using namespace headset;

namespace {

using components::ComponentSlot;
using devicemanager::SpecialAudioMgr;
using devicemanager_test::OffsetComponent;

// Device inputs carry constants (0.1, 0.2, 0.3, 0.4, ...); outputs start as garbage.
struct FakeBlock {
    // Input channel ch holds 0.1 × (ch + 1), so four inputs carry 0.1, 0.2, 0.3 and 0.4. Outputs
    // start at 9.0, so any output nobody wrote is easy to spot. The pointer arrays are built after
    // the vectors are filled and are never resized afterwards.
    FakeBlock(int numIn, int numOut, int samples) : in(size_t(numIn)), out(size_t(numOut)), numSamples(samples) {
        for (int ch = 0; ch < numIn; ++ch) in[size_t(ch)].assign(size_t(samples), 0.1f * float(ch + 1));
        for (auto& o : out) o.assign(size_t(samples), 9.0f);
        for (auto& c : in) inPtrs.push_back(c.data());
        for (auto& c : out) outPtrs.push_back(c.data());
    }
    // The callback is called directly with an empty context, the same way a device would call it,
    // but on the test's own thread.
    void runThrough(juce::AudioIODeviceCallback& callback) {
        callback.audioDeviceIOCallbackWithContext(inPtrs.data(), int(in.size()), outPtrs.data(), int(out.size()),
                                                  numSamples, {});
    }
    // Uses exact float equality, so a stage that only copies values or adds whole constants must
    // reproduce them bit for bit.
    bool outputIs(int ch, float value) const {
        return std::all_of(out[size_t(ch)].begin(), out[size_t(ch)].end(), [&](float s) { return s == value; });
    }
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    int numSamples;
};

// Writes 0.5 + channel to each output and keeps what it got as input.
struct WritingCallback final : juce::AudioIODeviceCallback {
    explicit WritingCallback(float base = 0.5f) : base(base) {}
    void audioDeviceIOCallbackWithContext(const float* const* ins, int numIns, float* const* outs, int numOuts,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override {
        // Keeps the pointer array it was handed, so tests can check which buffer the callbacks
        // read; blocks counts how many times it was called.
        inputs = ins, inputCount = numIns, ++blocks;
        // Copies input channel 0. This assign may allocate when firstInput lacks capacity, which
        // is why the allocation test reserves it first.
        firstInput.assign(ins[0], ins[0] + numSamples);
        // Channel 0 is excluded. Once any other input is non-zero the flag stays false for the
        // rest of the writer's life.
        for (int ch = 1; ch < numIns; ++ch)
            otherInputsSilent = otherInputsSilent && std::all_of(ins[ch], ins[ch] + numSamples, [](float s) { return s == 0.0f; });
        // Output ch gets base + ch, so with base 0.5 the four outputs read 0.5, 1.5, 2.5 and 3.5.
        for (int ch = 0; ch < numOuts; ++ch) std::fill(outs[ch], outs[ch] + numSamples, base + float(ch));
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* d) override { startRate = d->getCurrentSampleRate(); }
    void audioDeviceStopped() override {}
    float base;
    const float* const* inputs = nullptr;
    int inputCount = -1, blocks = 0;
    bool otherInputsSilent = true;
    std::vector<float> firstInput;
    double startRate = 0;
};

// Just enough of a device to announce a start at a rate.
struct RateOnlyDevice : standin::StandInDevice {
    explicit RateOnlyDevice(double rate) : standin::StandInDevice(0, rate, 240) {}
};

class AudioStages : public ::testing::Test {
protected:
    void SetUp() override { makeManager({}); }
    // The old manager is destroyed before its holder is replaced, because the manager is built
    // from a reference to *holder.
    void makeManager(std::vector<ComponentSlot> missing) {
        manager.reset();
        // The slots named in missing get no component, which lets a test run the manager without
        // an EQ or de-noiser.
        holder = devicemanager_test::makeOffsetHolder(std::move(missing));
        manager = std::make_unique<SpecialAudioMgr>(*holder);
    }
    OffsetComponent* eq() { return devicemanager_test::offsetComponent(*holder, ComponentSlot::eq); }
    OffsetComponent* denoiser() { return devicemanager_test::offsetComponent(*holder, ComponentSlot::denoise4); }
    juce::AudioIODeviceCallback& callback() { return manager->audioCallback(); }

    // Declared first, so JUCE stays initialised until after the manager and holder are destroyed,
    // since members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juceRunning;
    std::unique_ptr<components::ComponentPlugins> holder;
    std::unique_ptr<SpecialAudioMgr> manager;
};

// A new manager starts with only de-noising on, has no device, and its graph input is 4 channels
// by 512 samples, with a mono microphone buffer and a stereo playback buffer.
TEST_F(AudioStages, SwitchesStartAsTheApplicationExpects) {
    EXPECT_FALSE(manager->playbackStageEnabled.load());
    EXPECT_EQ(manager->surroundMode.load(), devicemanager::SurroundMode::Off);
    EXPECT_TRUE(manager->micDenoiseEnabled.load());
    EXPECT_FALSE(manager->eqEnabled.load());
    EXPECT_EQ(manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager->stages().graphInput().getNumChannels(), 4);
    EXPECT_EQ(manager->stages().graphInput().getNumSamples(), 512);
    EXPECT_EQ(manager->stages().microphone().getNumChannels(), 1);
    EXPECT_EQ(manager->stages().playback().getNumChannels(), 2);
}

// With nothing registered, every output is zeroed and the EQ never runs, even with the playback
// stage, EQ and surround all switched on.
TEST_F(AudioStages, WithoutACallbackEveryOutputIsSilentEvenWithThePlaybackStageOn) {
    manager->playbackStageEnabled = true;
    manager->eqEnabled = true;
    manager->surroundMode = devicemanager::SurroundMode::Surround;
    FakeBlock block(4, 4, 240);
    block.runThrough(callback());
    for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(block.outputIs(ch, 0.0f)) << ch;
    EXPECT_EQ(eq()->passes, 0);
}

// The stock manager is not reachable from outside: no caller can hold the
// manager as a juce::AudioDeviceManager and register a callback through the
// stock, non-virtual addAudioCallback, which would skip both stages.
static_assert(!std::is_convertible_v<SpecialAudioMgr*, juce::AudioDeviceManager*>);
// Both the pointer and the reference conversion are ruled out, so neither path reaches the base
// class's registration.
static_assert(!std::is_convertible_v<SpecialAudioMgr&, juce::AudioDeviceManager&>);

TEST_F(AudioStages, TheCallbacksHearTheMicrophoneThroughTheDenoiserOnInputZeroOnly) {
    WritingCallback writer;
    manager->addAudioCallback(&writer);
    for (const bool denoise : {true, false}) {
        manager->micDenoiseEnabled = denoise;
        FakeBlock block(4, 4, 240);
        block.runThrough(callback());
        const float expected = 0.1f + (denoise ? 1.0f : 0.0f);
        EXPECT_TRUE(std::all_of(writer.firstInput.begin(), writer.firstInput.end(), [&](float s) { return s == expected; }))
            << "denoise " << denoise;
        EXPECT_EQ(writer.inputCount, 4);
        // Callbacks read the manager's graph input buffer, not the device's own pointer array.
        EXPECT_EQ(writer.inputs, manager->stages().graphInput().getArrayOfReadPointers());
        // The device's inputs 1 to 3 carry 0.2 to 0.4, but the callback sees them as silence.
        EXPECT_TRUE(writer.otherInputsSilent);
        // With the playback stage off, outputs keep exactly what the writer put there.
        for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(block.outputIs(ch, 0.5f + float(ch))) << ch;
    }
    EXPECT_EQ(denoiser()->passes, 1);
    EXPECT_EQ(denoiser()->lastChannels, 1);
}

TEST_F(AudioStages, ThePlaybackStageReplacesOutputsTwoAndThreeAsItsSwitchesSay) {
    using enum devicemanager::SurroundMode;
    const struct {
        const char* name;
        bool stage, eqOn, eqPresent;
        devicemanager::SurroundMode surroundMode;
        float out2, out3; // a negative value: surround output, compared with a reference run
    } cases[] = {
        {"stage off keeps the callback's outputs", false, true, true, Surround, 2.5f, 3.5f},
        {"plain stage copies inputs 2-3", true, false, true, Off, 0.3f, 0.4f},
        {"the plain playback stage", true, false, true, PlainPlaybackStage, 0.3f, 0.4f},
        {"EQ on", true, true, true, Off, 0.3f + 1.0f, 0.4f + 1.0f},
        {"EQ on without an EQ component still copies", true, true, false, PlainPlaybackStage, 0.3f, 0.4f},
        {"surround runs the surround processor", true, false, true, Surround, -1.0f, -1.0f},
        {"EQ, then surround", true, true, true, Surround, -1.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // When eqPresent is false the EQ slot is left empty, so a fresh manager is built for each
        // case.
        makeManager(c.eqPresent ? std::vector<ComponentSlot>{} : std::vector<ComponentSlot>{ComponentSlot::eq});
        WritingCallback writer;
        manager->addAudioCallback(&writer);
        manager->playbackStageEnabled = c.stage;
        manager->eqEnabled = c.eqOn;
        manager->surroundMode = c.surroundMode;
        // A fresh reference is built per case and fed the same three blocks as the manager's
        // surround processor, so its internal state stays in step with it block by block.
        surround::SurroundPlugin reference;
        for (int n = 0; n < 3; ++n) {
            FakeBlock block(4, 4, 240);
            block.runThrough(callback());
            // Outputs 0 and 1 are always the callback's own, whatever the playback switches say.
            EXPECT_TRUE(block.outputIs(0, 0.5f));
            EXPECT_TRUE(block.outputIs(1, 1.5f));
            if (c.out2 >= 0) {
                EXPECT_TRUE(block.outputIs(2, c.out2)) << block.out[2][0];
                EXPECT_TRUE(block.outputIs(3, c.out3)) << block.out[3][0];
                // Rows with fixed expected values skip the reference comparison.
                continue;
            }
            // The same input through a surround processor of our own gives the same output.
            juce::AudioBuffer<float> expected(2, 240);
            const float eqOffset = c.eqOn ? 1.0f : 0.0f;
            for (int i = 0; i < 240; ++i) expected.setSample(0, i, 0.3f + eqOffset), expected.setSample(1, i, 0.4f + eqOffset);
            juce::MidiBuffer midi;
            reference.processBlock(expected, midi);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE(std::equal(block.out[size_t(2 + ch)].begin(), block.out[size_t(2 + ch)].end(),
                                       expected.getReadPointer(ch)))
                    << "block " << n << " channel " << 2 + ch;
        }
        // The writer is removed before it goes out of scope at the end of the iteration.
        manager->removeAudioCallback(&writer);
    }
}

// A device with fewer than four input or output channels gets no microphone or playback stage; the
// callbacks see the device's own buffers.
TEST_F(AudioStages, ADeviceWithFewerThanFourChannelsRunsNeitherStage) {
    WritingCallback writer;
    manager->addAudioCallback(&writer);
    manager->playbackStageEnabled = true;
    manager->eqEnabled = true;
    FakeBlock full(4, 4, 240);
    full.runThrough(callback());
    // Checked with ASSERT so the narrow blocks below start from a state in which the de-noiser had
    // just run.
    ASSERT_EQ(writer.firstInput.front(), 0.1f + 1.0f);

    // Each shape falls short on one side: two inputs, two outputs, or three inputs with six
    // outputs.
    const struct { int numIn, numOut; } shapes[] = {{2, 4}, {4, 2}, {3, 6}};
    for (const auto& s : shapes) {
        // Pass counts are taken before each narrow block, so each block only has to add nothing.
        const int eqPasses = eq()->passes, denoisePasses = denoiser()->passes;
        FakeBlock narrow(s.numIn, s.numOut, 240);
        narrow.runThrough(callback());
        EXPECT_EQ(eq()->passes, eqPasses);
        EXPECT_EQ(denoiser()->passes, denoisePasses);
        EXPECT_EQ(writer.inputCount, s.numIn);
        // Silence rather than the last microphone block over and over.
        EXPECT_TRUE(std::all_of(writer.firstInput.begin(), writer.firstInput.end(), [](float v) { return v == 0.0f; }));
        // The writer's outputs come through unchanged on every channel the device offers.
        for (int ch = 0; ch < s.numOut; ++ch) EXPECT_TRUE(narrow.outputIs(ch, 0.5f + float(ch))) << ch;
    }
}

TEST_F(AudioStages, FurtherCallbacksAreAddedIntoTheOutputsAndHearTheSameInputs) {
    WritingCallback first(0.5f), second(10.0f), third(100.0f);
    for (auto* c : {&first, &second, &third}) manager->addAudioCallback(c);
    // A second registration of the same callback is ignored; second.blocks staying at 1 shows it
    // ran only once.
    manager->addAudioCallback(&second); // once only
    FakeBlock block(4, 4, 240);
    block.runThrough(callback());
    // Outputs are summed over the callbacks: channel 0 is 0.5 + 10 + 100 = 110.5, and each writer
    // adds ch, so channel ch gains 3 × ch.
    for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(block.outputIs(ch, 110.5f + 3.0f * float(ch))) << ch;
    // Every callback is handed the same input pointer array, not a copy that an earlier callback
    // had changed.
    EXPECT_EQ(second.inputs, first.inputs);
    EXPECT_EQ(third.inputs, first.inputs);
    EXPECT_EQ(second.blocks, 1);
    manager->removeAudioCallback(&second);
    FakeBlock after(4, 4, 240);
    after.runThrough(callback());
    // After second is removed, channel 0 holds 0.5 + 100 = 100.5.
    EXPECT_TRUE(after.outputIs(0, 100.5f));
}

TEST_F(AudioStages, ABlockLongerThan512GrowsEveryBuffer) {
    WritingCallback writer;
    manager->addAudioCallback(&writer);
    manager->playbackStageEnabled = true;
    manager->eqEnabled = true;
    FakeBlock longBlock(6, 6, 1500);
    longBlock.runThrough(callback());
    EXPECT_GE(manager->stages().graphInput().getNumSamples(), 1500);
    // The graph input follows the device's six channels and grows to at least 1500 samples; the
    // microphone and playback buffers grow to exactly the block length.
    EXPECT_EQ(manager->stages().graphInput().getNumChannels(), 6);
    EXPECT_EQ(manager->stages().microphone().getNumSamples(), 1500);
    EXPECT_EQ(manager->stages().playback().getNumSamples(), 1500);
    EXPECT_EQ(writer.firstInput.size(), 1500u);
    EXPECT_TRUE(std::all_of(writer.firstInput.begin(), writer.firstInput.end(), [](float v) { return v == 0.1f + 1.0f; }));
    EXPECT_TRUE(longBlock.outputIs(2, 0.3f + 1.0f));
    EXPECT_TRUE(longBlock.outputIs(3, 0.4f + 1.0f));
    // Shorter blocks later keep the grown space.
    FakeBlock shortBlock(4, 4, 240);
    shortBlock.runThrough(callback());
    // The graph input keeps its grown size after a shorter block arrives.
    EXPECT_GE(manager->stages().graphInput().getNumSamples(), 1500);
    EXPECT_TRUE(shortBlock.outputIs(2, 0.3f + 1.0f));
}

TEST_F(AudioStages, OnceGrownTheCallbackDoesNotAllocate) {
    // No component instances (their stand-ins are fine, but the real
    // surround processor is the one that matters here).
    makeManager({ComponentSlot::eq, ComponentSlot::denoise4});
    WritingCallback first, second;
    manager->addAudioCallback(&first);
    manager->addAudioCallback(&second);
    manager->playbackStageEnabled = true;
    manager->eqEnabled = true;
    manager->surroundMode = devicemanager::SurroundMode::Surround;
    // A 512-sample warm-up block lets every buffer reach its size before counting starts.
    FakeBlock warmUp(4, 4, 512);
    warmUp.runThrough(callback());

    std::vector<FakeBlock> blocks;
    // The blocks are built before counting, because building them allocates. Moving them into the
    // vector keeps their pointers valid, since a moved vector keeps its heap buffer.
    for (int samples : {240, 512, 100, 512, 240}) blocks.emplace_back(4, 4, samples);
    // The callbacks' own copies are sized up front.
    first.firstInput.reserve(512), second.firstInput.reserve(512);
    // Only this thread is counted, and the callback runs on it synchronously. No block is longer
    // than 512 samples, so nothing has to grow.
    testsupport::AllocationCounter::countThisThread(true);
    const long before = testsupport::AllocationCounter::counted();
    for (auto& b : blocks) b.runThrough(callback());
    const long allocations = testsupport::AllocationCounter::counted() - before;
    testsupport::AllocationCounter::countThisThread(false);
    EXPECT_EQ(allocations, 0);
}

TEST_F(AudioStages, ADeviceStartPreparesTheProcessorsForItsRateAtBlockSize512First) {
    WritingCallback writer;
    manager->addAudioCallback(&writer);
    // Counts are taken before the start, so the checks only need one more prepare each.
    const int eqPrepares = eq()->prepares, denoisePrepares = denoiser()->prepares;
    RateOnlyDevice device(44100.0);
    callback().audioDeviceAboutToStart(&device);
    EXPECT_EQ(eq()->prepares, eqPrepares + 1);
    EXPECT_EQ(denoiser()->prepares, denoisePrepares + 1);
    for (auto* component : {eq(), denoiser()}) {
        EXPECT_EQ(component->preparedRate.load(), 44100.0);
        // Each component is prepared at the device's rate with a block size of 512, before any
        // block arrives.
        EXPECT_EQ(component->preparedBlock, 512);
    }
    // Registered callbacks are told about the start as well, and they see the device's rate.
    EXPECT_EQ(writer.startRate, 44100.0);

    // Without an EQ component the other two are still prepared.
    makeManager({ComponentSlot::eq});
    RateOnlyDevice faster(96000.0);
    manager->audioCallback().audioDeviceAboutToStart(&faster);
    EXPECT_EQ(denoiser()->preparedRate.load(), 96000.0);
}

} // namespace
