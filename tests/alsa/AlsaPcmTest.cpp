// The plug-in through libasound's own API, in this process: the limits it
// states, xruns and their recovery, delay, pause, poll wake-ups, and the
// ends a stream can come to (no host, pin taken, unplug, host gone, rate
// changed).
#include <alsa/asoundlib.h>
#include <poll.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

#include "AlsaFixture.h"
#include "ToneAnalysis.h"

namespace headset::alsatest {
namespace {

struct Pcm {
    snd_pcm_t* pcm = nullptr;
    ~Pcm() {
        if (pcm) snd_pcm_close(pcm);
    }
    operator snd_pcm_t*() const { return pcm; }
};

class AlsaPcmTest : public AlsaFixture {
protected:
    void SetUp() override {
        AlsaFixture::SetUp();
        startHost({"--mic", "sine:1000:-6"});
        const ToolResult s = velorctl({"state"});
        const size_t at = s.output.find("usbbuf ");
        ASSERT_NE(at, std::string::npos) << s.output;
        block_ = 48 * std::stoul(s.output.substr(at + 7));
    }

    int open(Pcm& p, snd_pcm_stream_t stream, const char* device = "velorcn_raw", int mode = 0) {
        return snd_pcm_open(&p.pcm, device, stream, mode);
    }
    // 48 kHz 16-bit stereo, `period` frames, `periods` of them; sw params
    // with avail_min as given (0 = one period), and no xrun stop when
    // `neverStop` (a stream that must outlive a slow step of the test).
    void configure(snd_pcm_t* pcm, snd_pcm_uframes_t period, unsigned periods, snd_pcm_uframes_t availMin = 0,
                   bool neverStop = false) {
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        ASSERT_GE(snd_pcm_hw_params_any(pcm, hw), 0);
        ASSERT_EQ(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED), 0);
        ASSERT_EQ(snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE), 0);
        ASSERT_EQ(snd_pcm_hw_params_set_channels(pcm, hw, 2), 0);
        ASSERT_EQ(snd_pcm_hw_params_set_rate(pcm, hw, 48000, 0), 0);
        ASSERT_EQ(snd_pcm_hw_params_set_period_size(pcm, hw, period, 0), 0);
        ASSERT_EQ(snd_pcm_hw_params_set_periods(pcm, hw, periods, 0), 0);
        ASSERT_EQ(snd_pcm_hw_params(pcm, hw), 0);
        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        ASSERT_EQ(snd_pcm_sw_params_current(pcm, sw), 0);
        ASSERT_EQ(snd_pcm_sw_params_set_avail_min(pcm, sw, availMin ? availMin : period), 0);
        if (neverStop) {
            snd_pcm_uframes_t boundary = 0;
            ASSERT_EQ(snd_pcm_sw_params_get_boundary(sw, &boundary), 0);
            ASSERT_EQ(snd_pcm_sw_params_set_stop_threshold(pcm, sw, boundary), 0);
        }
        ASSERT_EQ(snd_pcm_sw_params(pcm, sw), 0);
    }
    static void setAvailMin(snd_pcm_t* pcm, snd_pcm_uframes_t frames) {
        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        ASSERT_EQ(snd_pcm_sw_params_current(pcm, sw), 0);
        ASSERT_EQ(snd_pcm_sw_params_set_avail_min(pcm, sw, frames), 0);
        ASSERT_EQ(snd_pcm_sw_params(pcm, sw), 0);
    }
    static std::vector<int16_t> tone(snd_pcm_uframes_t frames) {
        return sineWave(48000, 2, static_cast<double>(frames) / 48000, 440, -12);
    }
    // Writes until the stream fails; the error (0 if it never did in `tries` writes).
    static long writeUntilError(snd_pcm_t* pcm, snd_pcm_uframes_t period, int tries) {
        const auto data = tone(period);
        for (int i = 0; i < tries; ++i) {
            const long r = snd_pcm_writei(pcm, data.data(), period);
            if (r < 0) return r;
        }
        return 0;
    }

    unsigned long block_ = 0; // the mixer's block in frames
};

TEST_F(AlsaPcmTest, TheRawDeviceOffersExactlyWhatThePinTakes) {
    for (snd_pcm_stream_t stream : {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE}) {
        Pcm p;
        ASSERT_EQ(open(p, stream), 0);
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        ASSERT_GE(snd_pcm_hw_params_any(p, hw), 0);
        struct Case {
            const char* what;
            int result;
            bool accepted;
        };
        for (const Case& c : {Case{"S16_LE", snd_pcm_hw_params_test_format(p, hw, SND_PCM_FORMAT_S16_LE), true},
                              Case{"S32_LE", snd_pcm_hw_params_test_format(p, hw, SND_PCM_FORMAT_S32_LE), false},
                              Case{"FLOAT", snd_pcm_hw_params_test_format(p, hw, SND_PCM_FORMAT_FLOAT_LE), false},
                              Case{"2 channels", snd_pcm_hw_params_test_channels(p, hw, 2), true},
                              Case{"1 channel", snd_pcm_hw_params_test_channels(p, hw, 1), false},
                              Case{"48000 Hz", snd_pcm_hw_params_test_rate(p, hw, 48000, 0), true},
                              Case{"44100 Hz", snd_pcm_hw_params_test_rate(p, hw, 44100, 0), false},
                              Case{"rw", snd_pcm_hw_params_test_access(p, hw, SND_PCM_ACCESS_RW_INTERLEAVED), true},
                              Case{"mmap", snd_pcm_hw_params_test_access(p, hw, SND_PCM_ACCESS_MMAP_INTERLEAVED), true},
                              Case{"non-interleaved", snd_pcm_hw_params_test_access(p, hw, SND_PCM_ACCESS_RW_NONINTERLEAVED), false}})
            EXPECT_EQ(c.result == 0, c.accepted) << c.what;
        // Periods from one mixer block to one pin frame (100 ms at 96 kHz).
        snd_pcm_uframes_t least = 0, most = 0;
        int dir = 0;
        ASSERT_EQ(snd_pcm_hw_params_get_period_size_min(hw, &least, &dir), 0);
        ASSERT_EQ(snd_pcm_hw_params_get_period_size_max(hw, &most, &dir), 0);
        EXPECT_EQ(least, block_);
        EXPECT_EQ(most, 9600u);
        EXPECT_NE(snd_pcm_hw_params_test_period_size(p, hw, block_ - 1, 0), 0);
    }
    // Through plug, anything reasonable.
    Pcm plug;
    ASSERT_EQ(open(plug, SND_PCM_STREAM_PLAYBACK, "velorcn"), 0);
    EXPECT_EQ(snd_pcm_set_params(plug, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_MMAP_INTERLEAVED, 1, 44100, 1, 50000), 0);
}

TEST_F(AlsaPcmTest, AnUnderrunIsEpipeUntilPrepare) {
    Pcm p;
    ASSERT_EQ(open(p, SND_PCM_STREAM_PLAYBACK), 0);
    // Woken only when the whole buffer is free: that is the underrun.
    configure(p, 960, 8, 8 * 960);
    ASSERT_EQ(writeUntilError(p, 960, 8), 0); // the first write started it
    EXPECT_EQ(snd_pcm_state(p), SND_PCM_STATE_RUNNING);
    snd_pcm_wait(p, -1);
    EXPECT_EQ(snd_pcm_avail_update(p), -EPIPE);
    EXPECT_EQ(snd_pcm_state(p), SND_PCM_STATE_XRUN);
    const auto data = tone(960);
    EXPECT_EQ(snd_pcm_writei(p, data.data(), 960), -EPIPE);
    ASSERT_EQ(snd_pcm_prepare(p), 0);
    setAvailMin(p, 960);
    EXPECT_EQ(writeUntilError(p, 960, 16), 0);
    EXPECT_EQ(snd_pcm_drain(p), 0);
}

TEST_F(AlsaPcmTest, AnOverrunIsEpipeUntilPrepareAndThenTheMicrophoneComesAgain) {
    Pcm p;
    ASSERT_EQ(open(p, SND_PCM_STREAM_CAPTURE), 0);
    // 160 ms of buffer: the reads after the recovery must not overrun on a
    // loaded machine.
    configure(p, 960, 8, 8 * 960);
    ASSERT_EQ(snd_pcm_start(p), 0);
    snd_pcm_wait(p, -1); // the buffer filled up and nobody read it
    EXPECT_EQ(snd_pcm_avail_update(p), -EPIPE);
    std::vector<int16_t> buffer(2 * 24000);
    EXPECT_EQ(snd_pcm_readi(p, buffer.data(), 480), -EPIPE);
    ASSERT_EQ(snd_pcm_prepare(p), 0);
    setAvailMin(p, 960);
    ASSERT_EQ(snd_pcm_readi(p, buffer.data(), 24000), 24000);
    const Tone t = analyseTone(buffer, 2, 48000);
    EXPECT_NEAR(t.frequencyHz, 1000, 5);
    EXPECT_NEAR(t.rmsDbfs, -9.03, 0.5);
}

TEST_F(AlsaPcmTest, DelayIsWhatIsQueuedPlusTheDriversBlocks) {
    const snd_pcm_uframes_t period = 480, buffer = 8 * period;
    for (snd_pcm_stream_t stream : {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE}) {
        const bool playback = stream == SND_PCM_STREAM_PLAYBACK;
        SCOPED_TRACE(playback ? "playback" : "capture");
        Pcm p;
        ASSERT_EQ(open(p, stream), 0);
        configure(p, period, 8);
        std::vector<int16_t> data = tone(buffer);
        if (playback) {
            ASSERT_EQ(snd_pcm_writei(p, data.data(), buffer), static_cast<long>(buffer));
        } else {
            ASSERT_EQ(snd_pcm_start(p), 0);
        }
        for (int i = 0; i < 10; ++i) {
            ASSERT_GE(snd_pcm_wait(p, -1), 0);
            // Paused, nothing moves: delay and avail describe one moment.
            ASSERT_EQ(snd_pcm_pause(p, 1), 0);
            snd_pcm_sframes_t avail = 0, delay = 0;
            ASSERT_EQ(snd_pcm_avail_delay(p, &avail, &delay), 0);
            if (playback) {
                EXPECT_EQ(static_cast<snd_pcm_uframes_t>(delay + avail), buffer + 2 * block_);
                ASSERT_EQ(snd_pcm_writei(p, data.data(), avail), avail);
            } else {
                EXPECT_EQ(delay - avail, static_cast<snd_pcm_sframes_t>(block_));
                ASSERT_EQ(snd_pcm_readi(p, data.data(), avail), avail);
            }
            ASSERT_EQ(snd_pcm_pause(p, 0), 0);
        }
    }
}

TEST_F(AlsaPcmTest, APauseHoldsThePositionAndTheStreamGoesOnAfterIt) {
    Pcm p;
    ASSERT_EQ(open(p, SND_PCM_STREAM_PLAYBACK), 0);
    configure(p, 480, 8);
    ASSERT_EQ(writeUntilError(p, 480, 10), 0);
    ASSERT_EQ(snd_pcm_pause(p, 1), 0);
    EXPECT_EQ(snd_pcm_state(p), SND_PCM_STATE_PAUSED);
    // Fill what the pin took before it paused.
    const auto fill = tone(8 * 480);
    const snd_pcm_sframes_t room = snd_pcm_avail(p);
    ASSERT_EQ(snd_pcm_writei(p, fill.data(), room), room);
    const snd_pcm_sframes_t before = snd_pcm_avail(p);
    EXPECT_EQ(before, 0);
    // Paused for ten periods' time: nothing is taken.
    EXPECT_EQ(snd_pcm_wait(p, 100), 0);
    EXPECT_EQ(snd_pcm_avail(p), before);
    ASSERT_EQ(snd_pcm_pause(p, 0), 0);
    EXPECT_EQ(writeUntilError(p, 480, 6), 0);
    EXPECT_EQ(snd_pcm_drain(p), 0);
    EXPECT_EQ(snd_pcm_state(p), SND_PCM_STATE_SETUP);
}

TEST_F(AlsaPcmTest, ARewindIntoFramesThePinHoldsKeepsTheCountsInStep) {
    // Sound servers rewind playback; ALSA allows it back to the hw pointer,
    // though most of it has gone to the pin already.
    Pcm p;
    ASSERT_EQ(open(p, SND_PCM_STREAM_PLAYBACK, "velorcn_raw", SND_PCM_NONBLOCK), 0);
    const snd_pcm_uframes_t period = 480, buffer = 8 * period;
    configure(p, period, 8);
    const auto data = tone(buffer);
    ASSERT_EQ(snd_pcm_writei(p, data.data(), buffer), static_cast<long>(buffer));
    ASSERT_EQ(snd_pcm_pause(p, 1), 0);
    const snd_pcm_sframes_t rewindable = snd_pcm_rewindable(p);
    ASSERT_GT(rewindable, static_cast<snd_pcm_sframes_t>(period));
    ASSERT_EQ(snd_pcm_rewind(p, rewindable), rewindable);
    // ALSA now sees room for all it rewound, and the plug-in takes all of it.
    const snd_pcm_sframes_t room = snd_pcm_avail(p);
    ASSERT_GE(room, rewindable);
    EXPECT_EQ(snd_pcm_writei(p, data.data(), room), room);
    // What the pin holds from before still plays, and the delay says so.
    snd_pcm_sframes_t avail = 0, delay = 0;
    ASSERT_EQ(snd_pcm_avail_delay(p, &avail, &delay), 0);
    EXPECT_GE(static_cast<snd_pcm_uframes_t>(delay + avail), buffer + 2 * block_);
    ASSERT_EQ(snd_pcm_pause(p, 0), 0);
    ASSERT_EQ(snd_pcm_nonblock(p, 0), 0);
    EXPECT_EQ(snd_pcm_drain(p), 0);
}

TEST_F(AlsaPcmTest, PollWakesOncePerPeriodOnTheHeadsetsClock) {
    Pcm p;
    ASSERT_EQ(open(p, SND_PCM_STREAM_PLAYBACK, "velorcn_raw", SND_PCM_NONBLOCK), 0);
    const snd_pcm_uframes_t period = 480;
    configure(p, period, 8);
    ASSERT_EQ(snd_pcm_poll_descriptors_count(p), 1);
    pollfd fd{};
    ASSERT_EQ(snd_pcm_poll_descriptors(p, &fd, 1), 1);
    const auto data = tone(period);
    int polls = 0, periodsWritten = 0;
    while (periodsWritten < 50) {
        const long r = snd_pcm_writei(p, data.data(), period);
        if (r == static_cast<long>(period)) {
            ++periodsWritten;
            continue;
        }
        ASSERT_EQ(r, -EAGAIN);
        ASSERT_EQ(::poll(&fd, 1, 2000), 1);
        ++polls;
        unsigned short revents = 0;
        ASSERT_EQ(snd_pcm_poll_descriptors_revents(p, &fd, 1, &revents), 0);
        EXPECT_FALSE(revents & POLLERR);
    }
    // One wake-up per period played, give or take: a descriptor that stayed
    // ready would have spun thousands of times.
    EXPECT_LE(polls, 2 * (periodsWritten - 8) + 4);
    EXPECT_GE(polls, (periodsWritten - 8) / 2);
}

TEST_F(AlsaPcmTest, OpenFailsClearlyWithoutAHostAndWhileAnotherProgramHasThePin) {
    {
        Pcm capture;
        auto first = std::make_unique<Pcm>();
        ASSERT_EQ(open(*first, SND_PCM_STREAM_PLAYBACK), 0);
        Pcm second;
        EXPECT_EQ(open(second, SND_PCM_STREAM_PLAYBACK), -EBUSY);
        EXPECT_EQ(open(capture, SND_PCM_STREAM_CAPTURE), 0); // the other pin is free
        first.reset();
        Pcm third;
        EXPECT_EQ(open(third, SND_PCM_STREAM_PLAYBACK), 0);
    }
    stopHost();
    Pcm none;
    EXPECT_EQ(open(none, SND_PCM_STREAM_PLAYBACK, "velorcn"), -ENODEV);
}

TEST_F(AlsaPcmTest, StreamsEndWithEnodevWhenTheHeadsetOrHostGoes) {
    struct Case {
        const char* what;
        snd_pcm_stream_t stream;
        std::vector<std::string> velorctlArgs; // empty: stop the host
    };
    for (const Case& c : {Case{"unplug, playback", SND_PCM_STREAM_PLAYBACK, {"unplug"}},
                          Case{"unplug, capture", SND_PCM_STREAM_CAPTURE, {"unplug"}},
                          Case{"rate change, playback", SND_PCM_STREAM_PLAYBACK, {"set", "rate", "44100"}},
                          // Stopped, the device takes no frames: the stream ends after 2 s.
                          Case{"device stopped, capture", SND_PCM_STREAM_CAPTURE, {"set", "stop"}},
                          Case{"host stopped, capture", SND_PCM_STREAM_CAPTURE, {}}}) {
        SCOPED_TRACE(c.what);
        if (!host_ || host_->pid() <= 0) startHost({"--mic", "sine:1000:-6"});
        Pcm p;
        ASSERT_EQ(open(p, c.stream), 0);
        configure(p, 480, 4, 0, true);
        std::vector<int16_t> data = tone(480);
        if (c.stream == SND_PCM_STREAM_PLAYBACK) {
            ASSERT_EQ(writeUntilError(p, 480, 8), 0);
        } else {
            ASSERT_EQ(snd_pcm_readi(p, data.data(), 480), 480);
        }
        if (c.velorctlArgs.empty())
            stopHost();
        else
            ASSERT_EQ(velorctl(c.velorctlArgs).exitCode, 0);
        long r = 0;
        for (int i = 0; i < 2000 && r >= 0; ++i)
            r = c.stream == SND_PCM_STREAM_PLAYBACK ? snd_pcm_writei(p, data.data(), 480)
                                                    : snd_pcm_readi(p, data.data(), 480);
        EXPECT_EQ(r, -ENODEV);
        EXPECT_EQ(snd_pcm_state(p), SND_PCM_STATE_DISCONNECTED);
        EXPECT_EQ(snd_pcm_prepare(p), -ENODEV);
        snd_pcm_close(p.pcm);
        p.pcm = nullptr;

        // What comes back opens again, at the rate the device has now.
        if (c.velorctlArgs == std::vector<std::string>{"unplug"}) {
            ASSERT_EQ(velorctl({"replug"}).exitCode, 0);
        }
        if (c.velorctlArgs == std::vector<std::string>{"set", "stop"}) stopHost();
        if (c.velorctlArgs.empty() || c.velorctlArgs.back() == "stop") startHost({"--mic", "sine:1000:-6"});
        const unsigned rate = c.velorctlArgs.size() == 3 ? 44100 : 48000;
        Pcm again;
        ASSERT_EQ(open(again, c.stream), 0);
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        ASSERT_GE(snd_pcm_hw_params_any(again, hw), 0);
        unsigned got = 0;
        int dir = 0;
        EXPECT_EQ(snd_pcm_hw_params_get_rate_min(hw, &got, &dir), 0);
        EXPECT_EQ(got, rate);
        if (rate != 48000) {
            EXPECT_EQ(velorctl({"set", "rate", "48000"}).exitCode, 0);
        }
    }
}

} // namespace
} // namespace headset::alsatest
