// The latency probe, on the manual clock, against a pipeline of known delay:
// each tick the probe's microphone output enters a delay line whose far end
// the probe hears as the headphones.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "headset/LatencyProbe.h"

namespace headset::softheadset {
namespace {

struct DelayLine : FrameTickTarget {
    DelayLine(FrameClock& clock, uint32_t periodMs, uint32_t delay, uint32_t rate, double gain)
        : probe(clock, periodMs), rate(rate), gain(gain), line(delay, 0) {}
    LatencyProbe probe;
    uint32_t rate;
    double gain;
    std::deque<int16_t> line;
    uint32_t remainder = 0;
    bool muted = false; // the road is cut: what arrives is silence

    void onFrame(uint32_t) override {
        remainder += rate;
        const uint32_t frames = remainder / 1000;
        remainder %= 1000;
        std::vector<int16_t> mic(frames), phones(2 * frames);
        probe.render(mic.data(), frames, 1, rate);
        for (uint32_t i = 0; i < frames; ++i) {
            line.push_back(static_cast<int16_t>(mic[i] * gain));
            const int16_t out = muted ? 0 : line.front();
            line.pop_front();
            phones[2 * i] = phones[2 * i + 1] = out;
        }
        probe.write(phones.data(), frames, rate);
    }
};

TEST(LatencyProbe, MeasuresTheDelayOfTheRoadToTheSample) {
    struct Case {
        uint32_t delay, rate;
        double gain;
    };
    for (const Case c : {Case{0, 48000, 1.0}, Case{1, 48000, 1.0}, Case{47, 48000, 1.0}, Case{48, 48000, -1.0},
                         Case{720, 48000, 0.25}, Case{4799, 48000, 1.0}, Case{960, 96000, 1.0}}) {
        FrameClock clock(FrameClock::Mode::Manual);
        DelayLine road(clock, 100, c.delay, c.rate, c.gain);
        clock.attach(&road);
        clock.advance(1000);
        clock.detach(&road);
        const LatencyProbe::Summary s = road.probe.summary();
        EXPECT_EQ(s.sent, 10u) << c.delay;
        EXPECT_GE(s.heard, 9u) << c.delay;
        EXPECT_EQ(s.minimum, c.delay);
        EXPECT_EQ(s.maximum, c.delay);
        EXPECT_EQ(s.sampleRate, c.rate);
    }
}

TEST(LatencyProbe, AtFractionalFramesPerMillisecondTheDelayIsWithinOneSample) {
    FrameClock clock(FrameClock::Mode::Manual);
    DelayLine road(clock, 100, 441, 44100, 1.0);
    clock.attach(&road);
    clock.advance(1000);
    clock.detach(&road);
    const LatencyProbe::Summary s = road.probe.summary();
    EXPECT_GE(s.heard, 9u);
    EXPECT_GE(s.minimum, 440u);
    EXPECT_LE(s.maximum, 442u);
}

TEST(LatencyProbe, ImpulsesLostOnTheWayAreSentButNotHeardAndTooQuietIsNothing) {
    FrameClock clock(FrameClock::Mode::Manual);
    DelayLine road(clock, 100, 240, 48000, 1.0);
    clock.attach(&road);
    clock.advance(300); // impulses at 0, 100, 200 ms: all three heard
    road.muted = true;
    clock.advance(200); // two lost
    road.muted = false;
    road.gain = 0.05; // below the detection level
    clock.advance(200);
    clock.detach(&road);
    const LatencyProbe::Summary s = road.probe.summary();
    EXPECT_EQ(s.sent, 7u);
    EXPECT_EQ(s.heard, 3u);
    EXPECT_EQ(s.median, 240u);
    EXPECT_NE(road.probe.report().find("sent 7, heard 3, delay min 240 median 240 max 240 frames at 48000 Hz"),
              std::string::npos)
        << road.probe.report();
}

} // namespace
} // namespace headset::softheadset

namespace headset::softheadset {
namespace {

// Streams watched elsewhere carry their own times: an impulse seen in one
// (with its ringing tail) is sent once, and heard in the other.
TEST(LatencyProbe, WatchedStreamsSendOnceAndHearAtTheirOwnTimes) {
    FrameClock clock(FrameClock::Mode::Manual);
    LatencyProbe probe(clock, 100);
    std::vector<int16_t> sent(2 * 240, 0), heard(2 * 240, 0);
    sent[2 * 10] = sent[2 * 10 + 1] = 12000;
    sent[2 * 11] = -9000; // the impulse's own tail
    probe.watchSent(sent.data(), 240, 48000, 1000);
    heard[2 * 100 + 1] = -4000;
    probe.watchHeard(heard.data(), 240, 48000, 1500);
    const LatencyProbe::Summary s = probe.summary();
    EXPECT_EQ(s.sent, 1u);
    ASSERT_EQ(s.heard, 1u);
    EXPECT_EQ(s.median, 1500u + 100u - 1010u);
}

} // namespace
} // namespace headset::softheadset
