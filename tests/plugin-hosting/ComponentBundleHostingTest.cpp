// The three built component bundles as a third-party host meets them: found
// by scanning the bundle, made, laid out, prepared at changing rates and block
// sizes, processed (also on a separate audio thread while the message thread
// moves parameters and saves the state), their editors opened and closed,
// their state saved into a fresh instance, and unloaded, many times over. The
// test command runs it in a build whose plug-ins are compiled with the address
// and undefined-behaviour sanitizers; HEADSET_HOSTING_ROUNDS sets the number
// of rounds (a valgrind run uses a few).
//
// And the host's bypass: each bundle shows exactly one "Bypass" parameter, the
// one the plug-in names, and bypassed it passes the input delayed by its
// latency.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Bundle {
    const char* file;
    int bypassIndex;      // after the plug-in's own parameters, before JUCE's program parameter
    int audibleParameter; // a parameter that changes the sound, and the value that does
    float audibleValue;
};

// EQ2: band 7 (1 kHz) at +10 dB. Manipulator (21 voice settings): pitch +6
// semitones.
// De-noiser: its defaults already remove noise.
const Bundle kBundles[] = {
    {"EQ2.vst3", 15, 7, 34.0f / 48.0f},
    {"Manipulator.vst3", 21, 0, 0.75f},
    {"RX 6 Voice De-noise.vst3", 0, 7, 0.8f},
};

int rounds() {
    const char* text = std::getenv("HEADSET_HOSTING_ROUNDS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 12;
}

class ComponentBundleHosting : public ::testing::TestWithParam<Bundle> {
protected:
    std::unique_ptr<juce::AudioPluginInstance> make(double rate, int block) {
        const auto path = juce::File(BUILT_COMPS_DIR).getChildFile(GetParam().file).getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, path);
        EXPECT_EQ(found.size(), 1) << path;
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*found[0], rate, block, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    // The plug-in's latency and parameter notices arrive on the message thread.
    static void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(5); }

    static void setLayout(juce::AudioPluginInstance& instance, int channels) {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        ASSERT_TRUE(instance.setBusesLayout(layout));
    }

    static std::vector<float> values(juce::AudioPluginInstance& instance) {
        std::vector<float> v;
        for (auto* p : instance.getParameters())
            v.push_back(p->getValue());
        return v;
    }

    // Blocks of every size from 1 to `maxBlock`, noise at -20 dBFS; the output
    // must stay finite.
    static void process(juce::AudioPluginInstance& instance, int channels, int maxBlock, int blocks, juce::Random& random) {
        juce::AudioBuffer<float> buffer(channels, maxBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b) {
            const int length = b % 3 == 0 ? maxBlock : 1 + random.nextInt(maxBlock);
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), channels, 0, length);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    block.setSample(c, i, 0.2f * (random.nextFloat() - 0.5f));
            instance.processBlock(block, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE(std::isfinite(block.getSample(c, i)));
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
};

TEST_P(ComponentBundleHosting, HostShowsOneBypassTheOnePluginNames) {
    auto instance = make(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    int bypassNamed = 0;
    for (auto* p : parameters)
        bypassNamed += p->getName(64) == "Bypass" ? 1 : 0;
    EXPECT_EQ(bypassNamed, 1);
    const int expected = GetParam().bypassIndex;
    ASSERT_LT(expected, parameters.size());
    ASSERT_NE(instance->getBypassParameter(), nullptr);
    EXPECT_EQ(instance->getBypassParameter(), parameters[expected]);
    EXPECT_EQ(parameters[expected]->getName(64), "Bypass");
}

// Bypassed through the host's own path (processBlockBypassed sets the VST3
// bypass parameter) the plug-in is its latency and nothing else, after a
// glide of at most 100 ms.
TEST_P(ComponentBundleHosting, BypassedOutputIsTheDelayedInput) {
    auto instance = make(48000.0, 480);
    ASSERT_NE(instance, nullptr);
    setLayout(*instance, 2);
    instance->getParameters()[GetParam().audibleParameter]->setValue(GetParam().audibleValue);
    instance->prepareToPlay(48000.0, 480);
    for (int i = 0; i < 40; ++i)
        pumpMessages();
    const int latency = instance->getLatencySamples();

    const int length = 48000;
    juce::Random random(9);
    std::vector<float> input(static_cast<size_t>(length));
    for (float& v : input)
        v = 0.5f * (random.nextFloat() - 0.5f);
    const auto run = [&](bool bypassed) {
        instance->reset();
        std::vector<float> output;
        juce::AudioBuffer<float> buffer(2, 480);
        juce::MidiBuffer midi;
        for (int at = 0; at + 480 <= length; at += 480) {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input.data() + at, 480);
            if (bypassed)
                instance->processBlockBypassed(buffer, midi);
            else
                instance->processBlock(buffer, midi);
            output.insert(output.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 480);
        }
        double worst = 0.0;
        for (int i = 4800 + latency; i < length; ++i)
            worst = std::max(worst, std::fabs(double(output[size_t(i)]) - input[size_t(i - latency)]));
        return worst;
    };
    EXPECT_GT(run(false), 0.01) << "the setting changes the sound";
    EXPECT_LT(run(true), 1e-4);
    EXPECT_GE(instance->getBypassParameter()->getValue(), 0.5f);
}

// A host that shows the editor in a window of its own lends the plug-in its
// event loop (the editor's frame): the plug-in's own message thread, asleep
// in its quiet loop until then, must hand over at once, leave the plug-in's
// messages and window events to the host while the editor shows, and take
// them back when it closes; twice, with the instance processing and its
// parameters moving in between, and a last instance made and unloaded after.
TEST_P(ComponentBundleHosting, AnEditorOnScreenTakesTheHostsLoopAndGivesItBack) {
    juce::Random random(23);
    auto instance = make(48000.0, 480);
    ASSERT_NE(instance, nullptr);
    setLayout(*instance, 2);
    instance->prepareToPlay(48000.0, 480);
    pumpMessages();
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        {
            juce::DocumentWindow window("editor", juce::Colours::black, 0, true);
            window.setContentOwned(instance->createEditorIfNeeded(), true);
            ASSERT_NE(window.getContentComponent(), nullptr);
            window.setVisible(true);
            for (int i = 0; i < 20; ++i) {
                instance->getParameters()[GetParam().audibleParameter]->setValueNotifyingHost(random.nextFloat());
                process(*instance, 2, 480, 2, random);
                pumpMessages();
            }
            window.clearContentComponent();
        }
        pumpMessages();
        process(*instance, 2, 480, 4, random);
    }
    instance->releaseResources();
    instance.reset();
    pumpMessages();
    auto last = make(44100.0, 256);
    ASSERT_NE(last, nullptr);
    last->prepareToPlay(44100.0, 256);
    process(*last, 2, 256, 4, random);
}

// As a host runs a project: many load / prepare / process / save / restore /
// unload cycles; two instances at once; an audio thread processing while the
// message thread moves parameters and saves the state.
TEST_P(ComponentBundleHosting, SurvivesManyHostLifecycles) {
    const double rates[] = {44100.0, 48000.0, 96000.0};
    const int blocks[] = {256, 480, 1024};
    juce::Random random(17);
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const double rate = rates[round % 3];
        const int maxBlock = blocks[(round / 3) % 3];
        const int channels = round % 2 == 0 ? 2 : 1;

        auto first = make(rate, maxBlock);
        auto second = make(rate, maxBlock);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        setLayout(*first, channels);
        setLayout(*second, 2);
        first->prepareToPlay(rate, maxBlock);
        second->prepareToPlay(rate, maxBlock);
        pumpMessages();

        if (round % 4 == 0) { // the host shows the editor for a while
            std::unique_ptr<juce::AudioProcessorEditor> editor(first->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            pumpMessages();
            first->editorBeingDeleted(editor.get());
        }

        auto& parameters = first->getParameters();
        for (int b = 0; b < 8; ++b) {
            parameters[random.nextInt(parameters.size())]->setValueNotifyingHost(random.nextFloat());
            process(*first, channels, maxBlock, 6, random);
            process(*second, 2, maxBlock, 3, random);
        }

        // Audio on its own thread, as in an export, while the message thread works.
        {
            std::atomic<bool> stop{false};
            std::thread audio([&] {
                juce::Random audioRandom(round);
                while (!stop.load())
                    process(*first, channels, maxBlock, 1, audioRandom);
            });
            for (int i = 0; i < 40; ++i) {
                parameters[random.nextInt(parameters.size())]->setValueNotifyingHost(random.nextFloat());
                juce::MemoryBlock state;
                first->getStateInformation(state);
                pumpMessages();
            }
            stop.store(true);
            audio.join();
        }

        // Save, unload, restore into a new instance at another rate.
        juce::MemoryBlock state;
        first->getStateInformation(state);
        first->releaseResources();
        first.reset();
        pumpMessages();
        auto restored = make(rates[(round + 1) % 3], maxBlock);
        ASSERT_NE(restored, nullptr);
        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        juce::MemoryBlock again;
        restored->getStateInformation(again);
        EXPECT_EQ(again, state);
        const juce::MemoryBlock damaged(state.getData(), state.getSize() / 2);
        restored->setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
        restored->setStateInformation(nullptr, 0);
        restored->getStateInformation(again);
        EXPECT_EQ(again, state) << "a damaged state changes nothing";
        restored->prepareToPlay(rates[(round + 1) % 3], maxBlock);
        process(*restored, 2, maxBlock, 10, random);
        restored->releaseResources();
        restored.reset();
        second->releaseResources();
        second.reset();
        pumpMessages();
    }
}

INSTANTIATE_TEST_SUITE_P(Bundles, ComponentBundleHosting, ::testing::ValuesIn(kBundles),
                         [](const auto& info) {
                             juce::String name(info.param.file);
                             return name.upToFirstOccurrenceOf(".", false, false).retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789").toStdString();
                         });

} // namespace
