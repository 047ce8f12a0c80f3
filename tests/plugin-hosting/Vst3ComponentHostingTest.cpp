// The components hosted by our own VST3 hosting (Vst3ComponentLoader), held
// against the framework's hosting of the same built bundles: the same sound
// for the same settings, state written by either loads in the other, a
// parameter written on another thread is heard from the next block, no
// allocation while processing, and a missing or damaged bundle gives no
// instance and a reason.
#include "components/ComponentPlugins.h"
#include "components/Vst3ComponentLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "AllocationCounter.h"

using namespace headset;

namespace {

struct Bundle {
    const char* file;
    int channels;         // the layout the application runs it in
    int audibleParameter; // a parameter that changes the sound, and a value that does
    float audibleValue;
};

// EQ2: band 7 (1 kHz) at +10 dB. Manipulator: pitch up. De-noiser: full strength.
const Bundle kBundles[] = {
    {"EQ2.vst3", 2, 7, 34.0f / 48.0f},
    {"Manipulator.vst3", 2, 0, 0.75f},
    {"RX 6 Voice De-noise.vst3", 1, 7, 1.0f},
};

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

juce::File builtBundle(const char* file) {
    return juce::File(BUILT_COMPS_DIR).getChildFile(file);
}

juce::PluginDescription describe(const juce::File& bundle) {
    juce::PluginDescription d;
    d.pluginFormatName = "VST3";
    d.name = bundle.getFileNameWithoutExtension();
    d.fileOrIdentifier = bundle.getFullPathName();
    return d;
}

void setLayout(juce::AudioPluginInstance& instance, int channels) {
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    ASSERT_TRUE(instance.setBusesLayout(layout));
}

// Noise at -20 dBFS over a 1 kHz tone, different on each channel.
juce::AudioBuffer<float> testSignal(int channels, int length) {
    juce::AudioBuffer<float> signal(channels, length);
    juce::Random random(5);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            signal.setSample(c, i,
                             0.2f * std::sin(juce::MathConstants<float>::twoPi * 1000.0f * float(i) / float(kRate)) + 0.1f * (random.nextFloat() - 0.5f) * float(c + 1));
    return signal;
}

// The signal through the instance in blocks of kBlock.
juce::AudioBuffer<float> run(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input) {
    auto buffer = input;
    juce::MidiBuffer midi;
    for (int at = 0; at + kBlock <= buffer.getNumSamples(); at += kBlock) {
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), at, kBlock);
        instance.processBlock(view, midi);
    }
    return buffer;
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max(worst, std::fabs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}

std::vector<float> values(juce::AudioPluginInstance& instance) {
    std::vector<float> v;
    for (auto* p : instance.getParameters())
        v.push_back(p->getValue());
    return v;
}

class Vst3ComponentHosting : public ::testing::TestWithParam<Bundle> {
protected:
    std::unique_ptr<juce::AudioPluginInstance> ours() {
        auto instance = loader.create(describe(builtBundle(GetParam().file)), kRate, kBlock);
        EXPECT_NE(instance, nullptr) << loader.lastError();
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> frameworks() {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, builtBundle(GetParam().file).getFullPathName());
        EXPECT_EQ(found.size(), 1);
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*found[0], kRate, kBlock, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    void prepare(juce::AudioPluginInstance& instance) {
        setLayout(instance, GetParam().channels);
        instance.prepareToPlay(kRate, kBlock);
    }

    // The framework's hosting hears of latency and parameter changes on the
    // message thread.
    static void pumpMessages() {
        for (int i = 0; i < 10; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    components::Vst3ComponentLoader loader;
    juce::VST3PluginFormat format;
};

TEST_P(Vst3ComponentHosting, SoundsAndLooksAsTheFrameworksHostingDoes) {
    auto mine = ours();
    auto theirs = frameworks();
    ASSERT_TRUE(mine && theirs);

    ASSERT_EQ(mine->getParameters().size(), theirs->getParameters().size());
    for (int i = 0; i < mine->getParameters().size(); ++i) {
        auto* a = mine->getParameters()[i];
        auto* b = theirs->getParameters()[i];
        EXPECT_EQ(a->getName(64), b->getName(64)) << i;
        EXPECT_FLOAT_EQ(a->getValue(), b->getValue()) << i;
        EXPECT_EQ(a->getText(a->getValue(), 32), b->getText(b->getValue(), 32)) << i;
    }
    ASSERT_NE(mine->getBypassParameter(), nullptr);
    EXPECT_EQ(mine->getBypassParameter()->getParameterIndex(), theirs->getBypassParameter()->getParameterIndex());

    prepare(*mine);
    prepare(*theirs);
    pumpMessages();
    EXPECT_EQ(mine->getLatencySamples(), theirs->getLatencySamples());
    EXPECT_EQ(mine->getMainBusNumInputChannels(), GetParam().channels);

    for (auto* instance : {mine.get(), theirs.get()})
        instance->getParameters()[GetParam().audibleParameter]->setValue(GetParam().audibleValue);
    const auto input = testSignal(GetParam().channels, kBlock * 100);
    const auto heardMine = run(*mine, input);
    const auto heardTheirs = run(*theirs, input);
    EXPECT_GT(largestDifference(heardMine, input), 0.01f) << "the setting is heard";
    EXPECT_LE(largestDifference(heardMine, heardTheirs), 1e-6f);
}

// Prepared again at other rates, the instance reports the latency the
// plug-in has at each (read once the processor is active), as the
// framework's hosting does once its messages are handled.
TEST_P(Vst3ComponentHosting, LatencyFollowsTheRate) {
    auto mine = ours();
    auto theirs = frameworks();
    ASSERT_TRUE(mine && theirs);
    for (auto* instance : {mine.get(), theirs.get()})
        setLayout(*instance, GetParam().channels);
    for (const double rate : {44100.0, 96000.0, 48000.0}) {
        SCOPED_TRACE(rate);
        for (auto* instance : {mine.get(), theirs.get()}) {
            instance->releaseResources();
            instance->prepareToPlay(rate, kBlock);
        }
        const int ourLatency = mine->getLatencySamples(); // before any message is handled
        pumpMessages();
        EXPECT_EQ(ourLatency, theirs->getLatencySamples());
        EXPECT_EQ(mine->getLatencySamples(), ourLatency);
    }
}

TEST_P(Vst3ComponentHosting, StateLoadsAcrossTheTwoHostings) {
    auto mine = ours();
    auto theirs = frameworks();
    ASSERT_TRUE(mine && theirs);
    auto& audible = *theirs->getParameters()[GetParam().audibleParameter];

    // Written by the framework's hosting (as every saved setting so far), loaded by ours.
    audible.setValue(GetParam().audibleValue);
    pumpMessages();
    juce::MemoryBlock saved;
    theirs->getStateInformation(saved);
    mine->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(values(*mine), values(*theirs));

    // And back: ours written, a fresh framework instance loads it.
    mine->getParameters()[GetParam().audibleParameter]->setValue(0.25f);
    juce::MemoryBlock ourState;
    mine->getStateInformation(ourState);
    auto again = frameworks();
    again->setStateInformation(ourState.getData(), static_cast<int>(ourState.getSize()));
    pumpMessages();
    EXPECT_FLOAT_EQ(again->getParameters()[GetParam().audibleParameter]->getValue(), 0.25f);
    EXPECT_EQ(values(*again), values(*mine));
}

TEST_P(Vst3ComponentHosting, DamagedStateChangesNothing) {
    auto mine = ours();
    ASSERT_NE(mine, nullptr);
    mine->getParameters()[GetParam().audibleParameter]->setValue(GetParam().audibleValue);
    juce::MemoryBlock before;
    mine->getStateInformation(before);

    juce::MemoryBlock otherXml;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("SomethingElse"), otherXml);
    const juce::MemoryBlock halved(before.getData(), before.getSize() / 2);
    const char noise[] = "not a state at all";
    for (const auto& damaged : {halved, otherXml, juce::MemoryBlock(noise, sizeof(noise)), juce::MemoryBlock()}) {
        mine->setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
        juce::MemoryBlock after;
        mine->getStateInformation(after);
        EXPECT_EQ(after, before);
    }
}

// A write from a thread that is not the message thread (no message is
// handled in between) is heard from the very next block (an empty buffer
// in between is no block), and a state saved right after it carries it.
TEST_P(Vst3ComponentHosting, AnOffThreadWriteReachesTheNextBlock) {
    auto mine = ours();
    ASSERT_NE(mine, nullptr);
    prepare(*mine);
    auto& parameter = *mine->getParameters()[GetParam().audibleParameter];
    const float target = parameter.getValue() > 0.5f ? 0.0f : 1.0f; // far from where it stands
    auto input = testSignal(GetParam().channels, kBlock * 41);
    juce::AudioBuffer<float> settled(input.getArrayOfWritePointers(), input.getNumChannels(), 0, kBlock * 40);
    run(*mine, settled);

    // The last block again, with the state it left: once unchanged, once
    // after the write. Only the new value tells them apart.
    juce::AudioBuffer<float> next(GetParam().channels, kBlock);
    for (int c = 0; c < next.getNumChannels(); ++c)
        next.copyFrom(c, 0, input, c, kBlock * 40, kBlock);
    juce::MemoryBlock before;
    mine->getStateInformation(before);
    auto twin = ours();
    prepare(*twin);
    twin->setStateInformation(before.getData(), static_cast<int>(before.getSize()));
    run(*twin, settled);
    auto unchanged = next;
    juce::MidiBuffer midi;
    twin->processBlock(unchanged, midi);

    std::thread writer([&] { parameter.setValue(target); });
    writer.join();
    juce::AudioBuffer<float> empty(GetParam().channels, 0); // carries no block: the change waits
    mine->processBlock(empty, midi);
    mine->processBlock(next, midi);
    // The twin is the same instance sample for sample (same state, same
    // input); the de-noiser glides to a new strength, so its first block
    // moves only a little, but it moves.
    EXPECT_GT(largestDifference(next, unchanged), 1e-4f);

    juce::MemoryBlock state;
    mine->getStateInformation(state);
    auto fresh = ours();
    fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FLOAT_EQ(fresh->getParameters()[GetParam().audibleParameter]->getValue(), target);
}

// The editor the application shows for a component (the voice changer's
// node) is the generic one over our parameters: one control per parameter,
// drawn with the plug-in's own value texts, and a value set the way its
// controls set it (inside a gesture, telling the host) reaches the plug-in.
TEST_P(Vst3ComponentHosting, TheEditorShowsAndMovesTheParameters) {
    auto mine = ours();
    ASSERT_NE(mine, nullptr);
    prepare(*mine);
    std::unique_ptr<juce::AudioProcessorEditor> editor(mine->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_GT(editor->getHeight(), 0);
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_TRUE(image.isValid());
    // HEADSET_SCREENSHOT_DIR keeps the editor's picture, to be looked at.
    if (const char* folder = std::getenv("HEADSET_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0') {
        const auto file = juce::File(folder).getChildFile(juce::String(GetParam().file) + "-editor.png");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out(file);
        if (out.openedOk() && out.setPosition(0) && out.truncate().wasOk())
            juce::PNGImageFormat().writeImageToStream(image, out);
    }

    auto& parameter = *mine->getParameters()[GetParam().audibleParameter];
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(0.25f);
    parameter.endChangeGesture();
    juce::MemoryBlock state;
    mine->getStateInformation(state);
    auto fresh = ours();
    fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FLOAT_EQ(fresh->getParameters()[GetParam().audibleParameter]->getValue(), 0.25f);
    mine->editorBeingDeleted(editor.get());
}

// The plug-ins' own client code copies a small channel map on every process
// call whatever the host (one allocation and one free per call), so the
// count is held against the framework's hosting making the same calls: our
// hosting must add nothing to it. Then the paths only ours takes (a buffer
// longer than prepared, processed in parts; a buffer with a channel fewer
// than the layout) may cost no more than the plug-in's own per call.
TEST_P(Vst3ComponentHosting, ProcessingAllocatesNoMoreThanThePlugInItself) {
    struct Count {
        long allocations = 0, frees = 0;
    };
    // `blocks` calls with buffers of `length` samples and `channels` channels.
    const auto countOver = [&](juce::AudioPluginInstance& instance, int length, int channels, int blocks) {
        auto buffer = testSignal(channels, length);
        juce::MidiBuffer midi;
        testsupport::AllocationCounter::reset();
        for (int b = 0; b < blocks; ++b) {
            instance.getParameters()[GetParam().audibleParameter]->setValue(b % 2 == 0 ? GetParam().audibleValue
                                                                                       : 0.3f);
            testsupport::AllocationCounter::countThisThread(true);
            instance.processBlock(buffer, midi);
            testsupport::AllocationCounter::countThisThread(false);
        }
        return Count{testsupport::AllocationCounter::counted(), testsupport::AllocationCounter::freed()};
    };
    auto mine = ours();
    auto theirs = frameworks();
    ASSERT_TRUE(mine && theirs);
    for (auto* instance : {mine.get(), theirs.get()}) {
        prepare(*instance);
        run(*instance, testSignal(GetParam().channels, kBlock * 10));
    }
    constexpr int blocks = 60;
    const auto ourCount = countOver(*mine, kBlock, GetParam().channels, blocks);
    const auto theirCount = countOver(*theirs, kBlock, GetParam().channels, blocks);
    EXPECT_LE(ourCount.allocations, theirCount.allocations);
    EXPECT_LE(ourCount.frees, theirCount.frees);
    std::printf("allocations in %d blocks: ours %ld, the framework's hosting %ld\n", blocks, ourCount.allocations,
                theirCount.allocations);

    const auto perCall = static_cast<double>(theirCount.allocations) / blocks;
    const auto longBuffers = countOver(*mine, kBlock * 3, GetParam().channels, blocks);
    EXPECT_LE(longBuffers.allocations, std::lround(perCall * blocks * 3));
    const auto fewerChannels = countOver(*mine, kBlock, 1, blocks);
    EXPECT_LE(fewerChannels.allocations, std::lround(perCall * blocks));
}

INSTANTIATE_TEST_SUITE_P(Bundles, Vst3ComponentHosting, ::testing::ValuesIn(kBundles),
                         [](const ::testing::TestParamInfo<Bundle>& info) {
                             return juce::File::createLegalFileName(info.param.file)
                                 .removeCharacters(" .-")
                                 .toStdString();
                         });

// Bundles that cannot be hosted: each gives no instance and says why, and
// the holder leaves the slot empty.
TEST(Vst3ComponentLoading, MissingOrDamagedBundleGivesNoInstance) {
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vst3-damaged", "");
    const auto comps = folder.getChildFile("comps");
    ASSERT_TRUE(comps.createDirectory());
    const auto eq2Object = builtBundle("EQ2.vst3").getChildFile("Contents/x86_64-linux/EQ2.so");
    ASSERT_TRUE(eq2Object.existsAsFile());

    struct Case {
        const char* what;
        std::function<void(const juce::File& bundle)> make;
    };
    const auto objectOf = [](const juce::File& bundle) {
        return bundle.getChildFile("Contents/x86_64-linux/EQ2.so");
    };
    const Case cases[] = {
        {"missing", [](const juce::File&) {}},
        {"empty folder", [](const juce::File& b) { b.createDirectory(); }},
        {"text for code",
         [&](const juce::File& b) {
             objectOf(b).create();
             objectOf(b).replaceWithText("not a shared object");
         }},
        {"truncated code",
         [&](const juce::File& b) {
             juce::MemoryBlock code;
             eq2Object.loadFileAsData(code);
             objectOf(b).create();
             objectOf(b).replaceWithData(code.getData(), code.getSize() / 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bundle = comps.getChildFile("EQ2.vst3");
        bundle.deleteRecursively();
        c.make(bundle);
        components::Vst3ComponentLoader loader;
        EXPECT_EQ(loader.create(describe(bundle), kRate, kBlock), nullptr);
        EXPECT_TRUE(loader.lastError().isNotEmpty());

        components::ComponentPlugins plugins;
        plugins.loadComponentPlugins(folder);
        EXPECT_EQ(plugins.get(components::ComponentSlot::eq), nullptr);
        plugins.setParameter(components::ComponentSlot::eq, 0, 0.5f);
    }
    folder.deleteRecursively();
}

} // namespace
