/*
 * Tests SurroundPlugin as a JUCE processor: its shape and default gains, that mono and extra
 * channels are left untouched, how blocks are split by the hop, and an output gain written from
 * another thread. The test signal is a 440 Hz tone at 0.5 on the left and 1250 Hz at 0.3 on the
 * right. It is computed from the absolute sample index at 48 kHz, so consecutive blocks of any
 * size continue one stream.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "surround/SurroundGainState.h"
#include "surround/SurroundPlugin.h"

using namespace headset::surround;

namespace {

constexpr int kBlock = 512;

// start is the absolute index of the block's first sample, so block b of size n begins at b·n.
void fillTone(juce::AudioBuffer<float>& buffer, int64_t start) {
    for (int i = 0; i < buffer.getNumSamples(); ++i) {
        const double t = static_cast<double>(start + i) / 48000.0;
        buffer.setSample(0, i, static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * t)));
        if (buffer.getNumChannels() > 1)
            buffer.setSample(1, i, static_cast<float>(0.3 * std::sin(2 * M_PI * 1250.0 * t)));
    }
}

// Runs `blocks` blocks of `blockSize` through a new processor; returns left then right.
std::vector<float> runTone(int blocks, int blockSize) {
    SurroundPlugin plugin;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, blockSize);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        // The start index is computed in 64 bits.
        fillTone(buffer, int64_t{b} * blockSize);
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i) out.push_back(buffer.getSample(c, i));
    }
    return out;
}

TEST(SurroundPlugin, HasTheShapeTheDeviceManagerExpects) {
    SurroundPlugin plugin;
    EXPECT_EQ(plugin.getName(), "Surround");
    EXPECT_FALSE(plugin.hasEditor());
    EXPECT_EQ(plugin.createEditor(), nullptr);
    EXPECT_EQ(plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(plugin.engine().config().hop, 418u);
    // These are the defaults a newly built plugin sets; the cross-thread test relies on
    // construction resetting the gains.
    EXPECT_EQ(surroundOutputGain.load(), 2.0f);
    for (const auto& g : surroundChannelGains) EXPECT_EQ(g.load(), 1.0f);
}

TEST(SurroundPlugin, MonoBufferPassesUnchanged) {
    SurroundPlugin plugin;
    juce::MidiBuffer midi;
    // A single-channel buffer, so the plugin has no stereo pair to fold.
    juce::AudioBuffer<float> buffer(1, kBlock);
    fillTone(buffer, 0);
    juce::AudioBuffer<float> copy(buffer);
    plugin.processBlock(buffer, midi);
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(buffer.getSample(0, i), copy.getSample(0, i)) << i;
}

// 512 samples go through the engine as 418 + 94; every output sample of the
// block is written, and it does not matter how the host cuts the stream.
TEST(SurroundPlugin, BlockLongerThanAHopIsProcessedInSlices) {
    const int blocks = 12;
    const std::vector<float> whole = runTone(blocks, kBlock);
    for (float v : whole) ASSERT_TRUE(std::isfinite(v));
    // The last block carries signal in both slices (nothing left stale or silent).
    const size_t lastLeft = static_cast<size_t>(blocks - 1) * 2 * kBlock;
    auto rms = [&](size_t from, size_t to) {
        double acc = 0.0;
        for (size_t i = from; i < to; ++i) acc += double(whole[i]) * whole[i];
        return std::sqrt(acc / double(to - from));
    };
    // RMS above 0.1 is required over the first 418 samples and over the remaining 94.
    EXPECT_GT(rms(lastLeft, lastLeft + 418), 0.1);
    EXPECT_GT(rms(lastLeft + 418, lastLeft + kBlock), 0.1);

    // The same stream in blocks of 64 gives the same samples.
    const std::vector<float> small = runTone(blocks * kBlock / 64, 64);
    for (int b = 0; b < blocks; ++b)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i) {
                const int64_t t = int64_t{b} * kBlock + i;
                const float a = whole[static_cast<size_t>((b * 2 + c) * kBlock + i)];
                // Absolute sample t lies in 64-block t/64 at offset t%64. For b=1, c=1, i=10:
                // t=522, so the small index is (8·2+1)·64+10 = 1098 and the whole index is
                // (1·2+1)·512+10 = 1546.
                const float s = small[static_cast<size_t>((t / 64 * 2 + c) * 64 + t % 64)];
                // Exact equality: both block sizes must give bit-identical samples.
                ASSERT_EQ(a, s) << "block " << b << " channel " << c << " sample " << i;
            }
}

TEST(SurroundPlugin, ChannelsBeyondTheFirstTwoAreLeftAlone) {
    SurroundPlugin plugin;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(4, kBlock);
    fillTone(buffer, 0);
    for (int i = 0; i < kBlock; ++i) buffer.setSample(2, i, 0.25f), buffer.setSample(3, i, -0.5f);
    plugin.processBlock(buffer, midi);
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(buffer.getSample(2, i), 0.25f);
        ASSERT_EQ(buffer.getSample(3, i), -0.5f);
    }
}

// The panel writes the output gain from the message thread while audio runs:
// every output sample is the fold-down at one of the written gains, and the
// last write reaches the running processor.
TEST(SurroundPlugin, OutputGainWrittenFromAnotherThreadReachesTheAudioThread) {
    const int blocks = 40;
    std::vector<float> reference;
    {
        // This first pass records the left channel at a fixed output gain of 1 as the reference.
        SurroundPlugin plugin; // resets the gains
        surroundOutputGain = 1.0f;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, kBlock);
        for (int b = 0; b < blocks; ++b) {
            fillTone(buffer, int64_t{b} * kBlock);
            plugin.processBlock(buffer, midi);
            for (int i = 0; i < kBlock; ++i) reference.push_back(buffer.getSample(0, i));
        }
    }

    SurroundPlugin plugin;
    surroundOutputGain = 1.0f;
    std::atomic<bool> stop{false};
    std::thread panel([&] {
        // The panel thread toggles between 1 and 3 as fast as it can until stopped, then writes 3
        // last.
        for (int k = 0; !stop.load(); ++k) surroundOutputGain = (k % 2) ? 3.0f : 1.0f;
        surroundOutputGain = 3.0f;
    });
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, kBlock);
    for (int b = 0; b < blocks - 1; ++b) {
        fillTone(buffer, int64_t{b} * kBlock);
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < kBlock; ++i) {
            const float got = buffer.getSample(0, i), ref = reference[static_cast<size_t>(b * kBlock + i)];
            // Each sample must match the reference at gain 1 or at gain 3; any other value fails.
            ASSERT_TRUE(got == ref || got == ref * 3.0f) << "block " << b << " sample " << i;
        }
    }
    // After join, the final write of 3.0 happens before the last block, so that block must be
    // exactly three times the reference.
    stop = true;
    panel.join();
    fillTone(buffer, int64_t{blocks - 1} * kBlock);
    plugin.processBlock(buffer, midi);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(buffer.getSample(0, i), reference[static_cast<size_t>((blocks - 1) * kBlock + i)] * 3.0f) << i;
}

} // namespace
