// The built "RX 6 Voice De-noise" bundle as the application meets it: loaded
// from comps/ through JUCE's VST3 hosting, fed one-channel buffers in place,
// driven by parameter index, its state saved and restored.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace {

class DenoiserHosting : public ::testing::Test {
protected:
    void SetUp() override {
        formats.addDefaultFormats();
        instance = load(44100.0);
        ASSERT_NE(instance, nullptr) << "cannot load the bundle from " << DENOISER_COMPS_DIR;
    }

    std::unique_ptr<juce::AudioPluginInstance> load(double rate) {
        const auto bundle = juce::File(DENOISER_COMPS_DIR).getChildFile("RX 6 Voice De-noise.vst3");
        for (auto* format : formats.getFormats()) {
            if (format->getName() != "VST3")
                continue;
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile(found, bundle.getFullPathName());
            if (found.isEmpty())
                return nullptr;
            juce::String error;
            auto made = formats.createPluginInstance(*found[0], rate, 512, error);
            if (made != nullptr)
                made->prepareToPlay(rate, 512);
            return made;
        }
        return nullptr;
    }

    // The plug-in announces a new latency through the VST3 component handler,
    // which JUCE's host side delivers on the message thread; let it run.
    void prepare(double rate, int expectedLatency) {
        instance->prepareToPlay(rate, 512);
        for (int i = 0; i < 50 && instance->getLatencySamples() != expectedLatency; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    juce::AudioProcessorParameter& param(int index) { return *instance->getParameters()[index]; }

    std::vector<float> values() {
        std::vector<float> v;
        for (auto* p : instance->getParameters())
            v.push_back(p->getValue());
        return v;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F(DenoiserHosting, ThresholdAndStrengthAreEntriesSixAndSeven) {
    EXPECT_EQ(instance->getName(), "RX 6 Voice De-noise");
    ASSERT_GE(instance->getParameters().size(), 8);
    EXPECT_EQ(param(6).getName(64), "Threshold");
    EXPECT_EQ(param(7).getName(64), "Strength");
    // The volume panel's amount 50 writes 0.4 to both.
    param(6).setValue(0.4f);
    param(7).setValue(0.4f);
    EXPECT_FLOAT_EQ(param(6).getValue(), 0.4f);
    EXPECT_FLOAT_EQ(param(7).getValue(), 0.4f);
}

TEST_F(DenoiserHosting, ReportsItsLatencyPerSampleRate) {
    for (const auto& [rate, latency] : {std::pair{44100.0, 352}, std::pair{48000.0, 384}, std::pair{96000.0, 768}}) {
        prepare(rate, latency);
        EXPECT_EQ(instance->getLatencySamples(), latency) << rate;
    }
}

// JUCE's VST3 host maps each channel of the declared stereo bus to a buffer
// channel, so a one-channel buffer needs the instance switched to mono first
// (with the stereo layout the missing channel makes the output silent).
TEST_F(DenoiserHosting, MonoLayoutProcessesOneChannelBufferInPlace) {
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    instance->releaseResources();
    ASSERT_TRUE(instance->setBusesLayout(mono));
    prepare(48000.0, 384);
    param(7).setValue(0.0f);
    const int latency = instance->getLatencySamples();
    const int length = 4096;
    juce::AudioBuffer<float> buffer(1, length);
    juce::Random random(5);
    for (int i = 0; i < length; ++i)
        buffer.setSample(0, i, random.nextFloat() - 0.5f);
    const auto input = buffer;
    juce::MidiBuffer midi;
    for (int at = 0; at < length; at += 512) {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 1, at, 512);
        instance->processBlock(block, midi);
    }
    for (int i = latency; i < length; ++i)
        ASSERT_NEAR(buffer.getSample(0, i), input.getSample(0, i - latency), 1e-5f) << i;
}

TEST_F(DenoiserHosting, StateRoundTripsAndDamagedStateIsRefused) {
    for (int i = 0; i < 8; ++i)
        param(i).setValue(0.1f * static_cast<float>(i) + 0.05f);
    const auto saved = values();
    juce::MemoryBlock state;
    instance->getStateInformation(state);

    instance = load(48000.0);
    ASSERT_NE(instance, nullptr);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(values(), saved);

    for (int i = 0; i < 8; ++i)
        param(i).setValue(0.5f);
    const auto held = values();
    const juce::MemoryBlock garbage("not a state", 11);
    instance->setStateInformation(garbage.getData(), static_cast<int>(garbage.getSize()));
    instance->setStateInformation(nullptr, 0);
    EXPECT_EQ(values(), held);
}

} // namespace
