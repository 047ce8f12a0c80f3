// The driver streaming on the software headset, in process, on the manual
// clock: capture and playback engines, the mixer's gains and routing, the
// link, and the streaming pins with their clients.
#include <cmath>
#include <map>

#include "DriverFixture.h"
#include "PinClients.h"
#include "core/CaptureEngine.h"
#include "core/Mixer.h"
#include "core/PlaybackEngine.h"
#include "core/StreamPin.h"
#include "core/UsbBufferLevel.h"
#include "headset/SineSource.h"
#include "headset/TestBufferSink.h"
#include "headset/TestBufferSource.h"
#include "kernel/SystemThread.h"
#include "protocol/Pins.h"

namespace headset::drivertest {
namespace {

using driver::PinState;
using protocol::PinId;
using protocol::wireValue;
using driver::Setting;
using protocol::LinkCommand;
using protocol::SetCommand;

// The application's side of the link in miniature: on every event it reads
// the block, lets a function shape the reply, and writes it back. With a
// buffer size it answers as the ASIO engine does: in whole buffers of that
// many frames, each once its input is complete, all of a pass in one write.
class LinkApplication {
public:
    std::function<void(std::vector<int16_t>& frames)> shape = [](std::vector<int16_t>&) {};
    size_t bufferFrames = 0;        // 0: answer each read as it came
    std::vector<int16_t> pending;   // input short of a whole buffer
    std::vector<int16_t> lastInput; // six-channel frames of the last read
    std::vector<int16_t> allInput;

    uint64_t handle = 0;
    uint32_t token = 0;
    std::shared_ptr<kernel::KernelEvent> event = std::make_shared<kernel::KernelEvent>();
};

// The headset's bus, recording every isochronous request as submitted
// (before the headset fills in what it received).
class RecordedBus : public kernel::UsbDevice {
public:
    explicit RecordedBus(std::unique_ptr<softheadset::SoftwareHeadset>& headset) : headset_(headset) {}
    std::vector<kernel::UsbIsochronousTransfer> submitted;

    NtStatus submitControl(kernel::UsbControlTransfer& t) override { return headset_->submitControl(t); }
    void cancelControl(kernel::UsbControlTransfer& t) override { headset_->cancelControl(t); }
    NtStatus selectConfiguration(uint8_t value, const uint8_t* interfaces, uint32_t count) override {
        return headset_->selectConfiguration(value, interfaces, count);
    }
    NtStatus selectInterface(uint8_t number, uint8_t alternate, kernel::UsbInterfaceSelection& out) override {
        return headset_->selectInterface(number, alternate, out);
    }
    NtStatus resetPipe(uint8_t endpoint) override { return headset_->resetPipe(endpoint); }
    NtStatus submitIsochronous(kernel::UsbIsochronousTransfer& t) override {
        submitted.push_back(t);
        return headset_->submitIsochronous(t);
    }
    void cancelIsochronous(kernel::UsbIsochronousTransfer& t) override { headset_->cancelIsochronous(t); }
    uint32_t currentFrameNumber() override { return headset_->currentFrameNumber(); }

private:
    std::unique_ptr<softheadset::SoftwareHeadset>& headset_;
};

class StreamingTest : public DriverFixture {
protected:
    void startWith(const char* model) {
        plugIn(model);
        headset_->setMicrophoneSource(&mic_);
        headset_->setHeadphoneSink(&phones_);
    }
    std::shared_ptr<driver::StreamPin> runningPin(PinId id) {
        NtStatus status;
        auto pin = device_->streaming.openPin(wireValue(id), status);
        EXPECT_EQ(status, NtStatus::Success);
        if (!pin) return nullptr;
        EXPECT_EQ(pin->setState(PinState::Acquire), NtStatus::Success);
        EXPECT_EQ(pin->setState(PinState::Pause), NtStatus::Success);
        EXPECT_EQ(pin->setState(PinState::Run), NtStatus::Success);
        return pin;
    }
    // Advances the clock a millisecond at a time, letting the clients and
    // the application stand-in act in between, as their threads would.
    void run(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            clock_->advance(1);
            if (render_) render_->pump();
            if (capture_) capture_->pump();
            if (app_) serviceApplication();
        }
    }
    void openApplication(size_t bufferFrames = 0) {
        app_ = std::make_unique<LinkApplication>();
        app_->bufferFrames = bufferFrames;
        app_->handle = handles_.add(app_->event);
        app_->token = openLink(app_->handle);
        ASSERT_EQ(link(LinkCommand::LINK_START, app_->token).status, NtStatus::Success);
    }
    void serviceApplication() {
        while (app_->event->wait(0)) {
            Reply r = link(LinkCommand::LINK_READ, app_->token, protocol::kLinkReadMinOutput);
            ASSERT_EQ(r.status, NtStatus::Success);
            const uint32_t n = r.word(0);
            std::vector<int16_t> frames(n / 2);
            if (n) std::memcpy(frames.data(), r.output.data() + 4, n);
            app_->lastInput = frames;
            app_->allInput.insert(app_->allInput.end(), frames.begin(), frames.end());
            if (app_->bufferFrames) frames = wholeBuffers(frames);
            app_->shape(frames);
            if (!frames.empty())
                send(protocol::IOCTL_ASIO_LINK,
                     protocol::makeLinkWrite(app_->token, reinterpret_cast<uint8_t*>(frames.data()), 2 * frames.size()), 0);
        }
    }
    // The whole buffers the input completes; the rest waits for more.
    std::vector<int16_t> wholeBuffers(const std::vector<int16_t>& input) {
        std::vector<int16_t>& pending = app_->pending;
        pending.insert(pending.end(), input.begin(), input.end());
        const size_t samples = app_->bufferFrames * driver::Mixer::kChannels;
        const size_t whole = pending.size() / samples * samples;
        std::vector<int16_t> out(pending.begin(), pending.begin() + static_cast<long>(whole));
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(whole));
        return out;
    }
    void feedConstantMic(int16_t left, int16_t right, uint32_t ms, uint32_t channels = 2) {
        std::vector<int16_t> s;
        for (uint32_t i = 0; i < ms * 48; ++i) {
            s.push_back(left);
            if (channels == 2) s.push_back(right);
        }
        mic_.push(s);
    }
    // Interleaved stereo noise without zeros, so the first sound is found.
    static std::vector<int16_t> stereoNoise(size_t samples) {
        std::vector<int16_t> music;
        uint32_t seed = 12345;
        for (size_t i = 0; i < samples; ++i) {
            seed = seed * 1664525u + 1013904223u;
            int16_t v = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768);
            if (v == 0 || v == -32768) v = 1;
            music.push_back(v);
        }
        return music;
    }
    static std::vector<int16_t> tail(const std::vector<int16_t>& v, size_t n) {
        return std::vector<int16_t>(v.end() - static_cast<long>(std::min(n, v.size())), v.end());
    }

    softheadset::TestBufferSource mic_;
    softheadset::TestBufferSink phones_;
    std::unique_ptr<RenderClient> render_;
    std::unique_ptr<CaptureClient> capture_;
    std::unique_ptr<LinkApplication> app_;
    RecordedBus bus_{headset_}; // outlives the device (TearDown removes it first)
};

TEST_F(StreamingTest, AMonoBlockIsSpreadToStereoAndItsPacketsDoubled) {
    startWith("k1"); // mono microphone, IN packets of 96 bytes at 48 kHz
    set(SetCommand::SET_MONITOR, 1);
    feedConstantMic(1000, 0, 100, 1);
    run(60);
    // Five packets of 96 bytes: 240 frames per block, sent as packets of 192.
    for (const auto& f : headset_->recentFrames()) {
        if (f.flags & softheadset::FrameRecord::kInDelivered) {
            EXPECT_EQ(f.inBytes, 96);
        }
        if (f.flags & softheadset::FrameRecord::kOutPlayed) {
            EXPECT_EQ(f.outBytes, 192);
        }
    }
    const auto heard = tail(phones_.samples(), 480);
    for (int16_t s : heard) EXPECT_EQ(s, 1000); // side tone on both ears
    EXPECT_GT(device_->streaming.playbackEngine()->blockRequests(), 5u);
    EXPECT_EQ(device_->streaming.mixer().statistics().blocksSkipped, 0u);
}

TEST_F(StreamingTest, MicrophoneGainsTruncateAndSaturate) {
    struct Case {
        uint32_t recMain, virtualMic;
        bool sixDb;
        int16_t in, out;
    } cases[] = {
        {150, 100, false, 32767, 32767}, // no wrap to negative
        {150, 100, false, -32767, -32767},
        {100, 100, true, 20000, 32767},
        {100, 100, true, -20000, -32767},
        {100, 100, true, 1000, 2000},
        {50, 100, false, 1001, 500}, // 500.5 truncates toward zero
        {100, 50, false, -1001, -500},
        {0, 100, false, 12345, 0},
    };
    startWith("k3");
    auto pin = runningPin(PinId::Capture);
    capture_ = std::make_unique<CaptureClient>(*pin);
    NtStatus status;
    EXPECT_EQ(device_->streaming.openPin(wireValue(PinId::Capture), status), nullptr); // a second instance is refused
    EXPECT_EQ(status, NtStatus::InsufficientResources);
    for (const auto& c : cases) {
        device_->mixer.set(Setting::RecMainVol, c.recMain);
        device_->mixer.set(Setting::VirtualMicVol12, c.virtualMic);
        device_->mixer.set(Setting::SwitchMic6DB, c.sixDb);
        feedConstantMic(c.in, static_cast<int16_t>(-c.in), 40);
        run(40);
        const auto got = tail(capture_->recorded(), 64);
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); i += 2) {
            EXPECT_EQ(got[i], c.out) << "recmainvol " << c.recMain << " in " << c.in;
            EXPECT_EQ(got[i + 1], static_cast<int16_t>(-c.out));
        }
    }
}

TEST_F(StreamingTest, CloseMicSilencesRecordingLinkInputAndSideTone) {
    startWith("k3");
    auto pin = runningPin(PinId::Capture);
    capture_ = std::make_unique<CaptureClient>(*pin);
    set(SetCommand::SET_MONITOR, 1);
    set(SetCommand::SET_CLOSE_MIC, 1);
    feedConstantMic(5000, 5000, 200);
    run(50);
    for (int16_t s : tail(capture_->recorded(), 200)) EXPECT_EQ(s, 0);
    for (int16_t s : tail(phones_.samples(), 200)) EXPECT_EQ(s, 0);
    openApplication();
    run(50);
    ASSERT_FALSE(app_->lastInput.empty());
    for (int16_t s : app_->lastInput) EXPECT_EQ(s, 0);
}

TEST_F(StreamingTest, CloseLiveSilencesOnlyTheRecordingStream) {
    startWith("k3");
    auto pin = runningPin(PinId::Capture);
    capture_ = std::make_unique<CaptureClient>(*pin);
    set(SetCommand::SET_MONITOR, 1);
    set(SetCommand::SET_CLOSE_LIVE, 1);
    feedConstantMic(5000, 5000, 100);
    run(50);
    for (int16_t s : tail(capture_->recorded(), 200)) EXPECT_EQ(s, 0);
    for (int16_t s : tail(phones_.samples(), 200)) EXPECT_EQ(s, 5000);
}

// Windows playback constant (3000, 3000); the application answers with 1111
// on its processed-microphone channels and 2222 on its music channels.
TEST_F(StreamingTest, ProcessMusicDecidesWhoseMusicReachesTheHeadphones) {
    startWith("k3");
    auto pin = runningPin(PinId::Render);
    render_ = std::make_unique<RenderClient>(*pin, std::vector<int16_t>(48000 * 2, 3000));
    openApplication();
    app_->shape = [](std::vector<int16_t>& frames) {
        for (size_t k = 0; k + 5 < frames.size(); k += 6) {
            frames[k] = frames[k + 1] = 1111;
            frames[k + 2] = frames[k + 3] = 2222;
        }
    };
    run(60);
    for (int16_t s : tail(phones_.samples(), 100)) EXPECT_EQ(s, 3000) << "direct playback, no monitor";

    set(SetCommand::SET_PROCESS_MUSIC, 1);
    run(60);
    for (int16_t s : tail(phones_.samples(), 100)) EXPECT_EQ(s, 2222) << "playback only through the application";
    ASSERT_GE(app_->lastInput.size(), 6u);
    EXPECT_EQ(app_->lastInput[2], 3000); // the application receives the playback on channels 2-3
    EXPECT_EQ(app_->lastInput[3], 3000);

    set(SetCommand::SET_MONITOR, 1);
    run(60);
    for (int16_t s : tail(phones_.samples(), 100)) EXPECT_EQ(s, 3333) << "processed microphone added";
}

TEST_F(StreamingTest, LeftRightReverseSkipsTheSecondHeadphoneGain) {
    startWith("k3");
    device_->mixer.set(Setting::HwPlayVol12, 50);
    std::vector<int16_t> music;
    for (int i = 0; i < 48000; ++i) music.insert(music.end(), {1000, 2000});
    auto pin = runningPin(PinId::Render);
    render_ = std::make_unique<RenderClient>(*pin, music);
    run(40);
    auto heard = tail(phones_.samples(), 2);
    EXPECT_EQ(heard, (std::vector<int16_t>{500, 1000}));
    set(SetCommand::SET_LR_REVERSE, 1);
    run(40);
    heard = tail(phones_.samples(), 2);
    EXPECT_EQ(heard, (std::vector<int16_t>{2000, 1000}));
}

TEST_F(StreamingTest, ModelsWithAHardwareVolumeUsePlayMainVolAlone) {
    startWith("k2");
    device_->mixer.set(Setting::HwPlayVol12, 50);
    device_->mixer.set(Setting::PlayMainVol, 50);
    auto pin = runningPin(PinId::Render);
    render_ = std::make_unique<RenderClient>(*pin, std::vector<int16_t>(48000 * 2, 1000));
    run(40);
    for (int16_t s : tail(phones_.samples(), 50)) EXPECT_EQ(s, 500);
}

TEST_F(StreamingTest, WithBothBlocksWaitingTheNextIsDropped) {
    startWith("k3");
    run(20);
    device_->streaming.playbackEngine()->stop();
    const auto dropped = device_->streaming.mixer().statistics().headphoneBlocksDropped;
    run(20);
    EXPECT_EQ(device_->streaming.mixer().readyBlocks(), 2u);
    EXPECT_GT(device_->streaming.mixer().statistics().headphoneBlocksDropped, dropped);
}

TEST_F(StreamingTest, AWrittenMatrixLastsUntilTheNextBlock) {
    startWith("k3");
    run(10);
    protocol::RoutingMatrix all;
    all.words.fill(1);
    send(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeSetMatrix(all), 0);
    Reply before = send(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeChannelCommand(protocol::ChannelCommand::CHANNEL_GET_MATRIX), 1296);
    EXPECT_EQ(before.word(5), 1u);
    run(5); // one block at usbbuf 5
    Reply after = send(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeChannelCommand(protocol::ChannelCommand::CHANNEL_GET_MATRIX), 1296);
    protocol::RoutingMatrix m;
    m.decode(protocol::WireReader(after.output.data(), after.output.size()), 0);
    int set = 0;
    for (uint32_t w : m.words) set += w != 0;
    EXPECT_EQ(set, 4); // playback → headphones, microphone → recording
    EXPECT_EQ(m.at(12, 0), 1u);
    EXPECT_EQ(m.at(0, 12), 1u);
}

TEST_F(StreamingTest, At44100TheOutPacketsRepeatTheInPacketSizesInOrder) {
    startWith("k3");
    set(SetCommand::SET_SAMPLE_RATE, 44100);
    run(200);
    std::vector<uint16_t> in, out;
    for (const auto& f : headset_->recentFrames()) {
        if (f.flags & softheadset::FrameRecord::kInDelivered) in.push_back(f.inBytes);
        if ((f.flags & softheadset::FrameRecord::kOutPlayed) && f.outBytes != 192) out.push_back(f.outBytes);
    }
    ASSERT_GT(out.size(), 100u);
    for (uint16_t b : in) EXPECT_TRUE(b == 44 * 4 || b == 45 * 4) << b;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin())) << "OUT sizes follow IN sizes";
}

TEST_F(StreamingTest, UnpluggedCaptureNodesGoIdleAndTheWatchdogKeepsTrying) {
    startWith("k3");
    run(20);
    headset_->unplug();
    auto* capture = device_->streaming.captureEngine();
    EXPECT_EQ(capture->idleNodes(), driver::CaptureEngine::kNodes);
    const auto before = capture->resubmittedByWatchdog();
    kernel::delayMilliseconds(80); // the watchdog runs on its own 22 ms period
    EXPECT_GE(capture->resubmittedByWatchdog(), before + driver::CaptureEngine::kNodes);
    EXPECT_EQ(capture->idleNodes(), driver::CaptureEngine::kNodes);
    unplugDevice(); // stop with everything idle returns promptly
}

TEST_F(StreamingTest, ARateChangeWhileStreamingRestartsEverythingAtTheNewRate) {
    startWith("k3");
    openApplication();
    run(30);
    const uint32_t starts = device_->streaming.engineStarts();
    set(SetCommand::SET_SAMPLE_RATE, 96000);
    EXPECT_EQ(deviceState().linkState, 0u);
    EXPECT_EQ(device_->streaming.engineStarts(), starts + 1);
    EXPECT_EQ(device_->streaming.mainFilterRate(), 96000);
    app_.reset();
    phones_.clear();
    run(50);
    const auto rates = phones_.packetRates();
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.back(), 96000u);
    const auto frames = phones_.packetFrameCounts();
    EXPECT_EQ(frames.back(), 96u);
}

TEST_F(StreamingTest, PinPositionsGrowByExactlyTheBytesMoved) {
    startWith("k3");
    auto playback = runningPin(PinId::Render);
    auto recording = runningPin(PinId::Capture);
    std::vector<int16_t> music(48000 * 2 / 10, 700); // 100 ms
    render_ = std::make_unique<RenderClient>(*playback, music, 1000);
    capture_ = std::make_unique<CaptureClient>(*recording, 1000);
    run(300);
    EXPECT_TRUE(render_->finished());
    EXPECT_EQ(playback->bytePosition(), music.size() * 2);
    EXPECT_EQ(playback->bytePosition(), render_->bytesConsumed());
    // Recording: what came back plus what sits in the frame being filled.
    const uint64_t returned = capture_->recorded().size() * 2;
    EXPECT_GE(recording->bytePosition(), returned);
    EXPECT_LT(recording->bytePosition() - returned, 1000u);
}

TEST_F(StreamingTest, APausedRenderPinIsSilence) {
    startWith("k3");
    auto pin = runningPin(PinId::Render);
    render_ = std::make_unique<RenderClient>(*pin, std::vector<int16_t>(48000 * 2, 4000));
    run(30);
    EXPECT_EQ(tail(phones_.samples(), 2), (std::vector<int16_t>{4000, 4000}));
    EXPECT_EQ(pin->setState(PinState::Pause), NtStatus::Success);
    run(30);
    EXPECT_EQ(tail(phones_.samples(), 2), (std::vector<int16_t>{0, 0}));
}

TEST_F(StreamingTest, PinStateChangesFollowTheTable) {
    startWith("k3");
    NtStatus status;
    auto pin = device_->streaming.openPin(wireValue(PinId::Render), status);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->setState(PinState::Run), NtStatus::InvalidDeviceRequest);   // stop → run
    EXPECT_EQ(pin->setState(PinState::Pause), NtStatus::InvalidDeviceRequest); // stop → pause
    EXPECT_EQ(pin->setState(PinState::Acquire), NtStatus::Success);
    EXPECT_EQ(pin->setState(PinState::Run), NtStatus::Success);
    EXPECT_TRUE(pin->running());
    EXPECT_EQ(device_->streaming.renderSlot().pin, pin.get());
    EXPECT_EQ(pin->setState(PinState::Stop), NtStatus::InvalidDeviceRequest); // run → stop
    EXPECT_EQ(pin->setState(PinState::Pause), NtStatus::Success);
    EXPECT_EQ(device_->streaming.renderSlot().pin, nullptr);
    EXPECT_EQ(pin->setState(PinState::Acquire), NtStatus::Success);
    EXPECT_FALSE(pin->running());
    EXPECT_EQ(pin->setState(PinState::Stop), NtStatus::Success);
    EXPECT_EQ(device_->streaming.openPin(wireValue(PinId::SpeakerBridge), status), nullptr); // bridge pins have no instances
}

TEST_F(StreamingTest, StoppingAPinHandsBackEveryFrame) {
    startWith("k3");
    auto pin = runningPin(PinId::Render);
    std::vector<uint8_t> a(400), b(400);
    driver::StreamFrame fa{a.data(), 400}, fb{b.data(), 400};
    ASSERT_TRUE(pin->submit(&fa));
    ASSERT_TRUE(pin->submit(&fb));
    driver::StreamFrame odd{a.data(), 402};
    EXPECT_FALSE(pin->submit(&odd)); // not whole stereo frames
    pin->setState(PinState::Pause);
    pin->setState(PinState::Acquire);
    pin->setState(PinState::Stop);
    int back = 0;
    while (pin->takeEjected()) ++back;
    EXPECT_EQ(back, 2);
}

// End to end: a tone on the microphone arrives at the recording stream at the
// level the volumes predict.
TEST_F(StreamingTest, AToneOnTheMicrophoneReachesRecordingAtThePredictedLevel) {
    startWith("k3");
    softheadset::SineSource tone(1000.0, -6.0206); // peak 16384
    headset_->setMicrophoneSource(&tone);
    device_->mixer.set(Setting::RecMainVol, 50);
    device_->mixer.set(Setting::Rec12Vol, 80);
    auto pin = runningPin(PinId::Capture);
    capture_ = std::make_unique<CaptureClient>(*pin);
    run(500);
    const auto got = tail(capture_->recorded(), 48000 / 10 * 2);
    double peak = 0, sumSquares = 0;
    for (size_t i = 0; i < got.size(); i += 2) {
        peak = std::max(peak, std::abs(static_cast<double>(got[i])));
        sumSquares += static_cast<double>(got[i]) * got[i];
    }
    const double expectedPeak = 16384.0 * 0.5 * 0.8;
    EXPECT_NEAR(peak, expectedPeak, expectedPeak * 0.01);
    EXPECT_NEAR(std::sqrt(sumSquares / (got.size() / 2)), expectedPeak / std::sqrt(2.0), expectedPeak * 0.01);
}

// End to end: playback through the render pin reaches the headphones sample
// for sample when every gain is 100.
TEST_F(StreamingTest, PlaybackReachesTheHeadphonesSampleExact) {
    startWith("k3");
    const std::vector<int16_t> music = stereoNoise(48000); // half a second
    // The output settles first: the very first headphone block after the
    // engines start is followed by silence requests while the two OUT
    // requests fall into step with the capture clock.
    run(50);
    auto pin = runningPin(PinId::Render);
    render_ = std::make_unique<RenderClient>(*pin, music, 1764, 6);
    run(700);
    const auto heard = phones_.samples();
    auto first = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, heard.end());
    ASSERT_GE(static_cast<size_t>(heard.end() - first), music.size());
    const auto mismatch = std::mismatch(music.begin(), music.end(), first);
    EXPECT_EQ(mismatch.first, music.end()) << "first difference at sample " << (mismatch.first - music.begin());
}

// A stream that stops mid-block leaves its last partial block in the render
// ring; the next stream must not start behind it. A pause within one stream
// keeps that tail: it is the stream's own next sound.
TEST_F(StreamingTest, ARenderStreamStoppedMidBlockLeavesNothingForTheNext) {
    struct Case {
        const char* what;
        bool resume; // pause and run the same pin instead of a new stream
    };
    startWith("k3");
    run(50);
    auto stopped = [&](std::shared_ptr<driver::StreamPin>& pin) {
        for (PinState to : {PinState::Pause, PinState::Acquire, PinState::Stop})
            EXPECT_EQ(pin->setState(to), NtStatus::Success);
        pin.reset();
    };
    for (const Case& c : {Case{"stopped, then a new stream", false}, Case{"paused, then resumed", true}}) {
        SCOPED_TRACE(c.what);
        const size_t from = phones_.samples().size();
        const std::vector<int16_t> tailOfFirst(2 * 100, 1000); // 100 frames: under one block
        auto pin = runningPin(PinId::Render);
        render_ = std::make_unique<RenderClient>(*pin, tailOfFirst, 400, 1);
        run(20);
        render_.reset();
        if (c.resume) {
            EXPECT_EQ(pin->setState(PinState::Pause), NtStatus::Success);
            run(20);
            EXPECT_EQ(pin->setState(PinState::Run), NtStatus::Success);
        } else {
            stopped(pin);
            run(20);
            pin = runningPin(PinId::Render);
        }
        const std::vector<int16_t> music = stereoNoise(9600);
        render_ = std::make_unique<RenderClient>(*pin, music, 1764, 6);
        run(300);
        std::vector<int16_t> expected = c.resume ? tailOfFirst : std::vector<int16_t>{};
        expected.insert(expected.end(), music.begin(), music.end());
        // The stream's own last partial block waits for more: compare whole
        // blocks (240 frames at usbbuf 5, 48 kHz).
        expected.resize(expected.size() / (2 * 240) * (2 * 240));
        const auto heard = phones_.samples();
        auto start = std::find_if(heard.begin() + static_cast<long>(from), heard.end(), [](int16_t s) { return s != 0; });
        ASSERT_NE(start, heard.end());
        ASSERT_GE(static_cast<size_t>(heard.end() - start), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), start));
        render_.reset();
        stopped(pin);
        run(20);
    }
}

// The requests as the bus sees them at several "usbbuf" levels p (44.1 kHz,
// where headphone packets of 176 or 180 bytes tell the silence requests'
// 192 apart): IN requests of p packets at offsets i * maximum packet size,
// transfer length p * maximum packet size; OUT silence requests of p
// packets of 192 bytes at offsets i * 192, 192 p bytes in all.
TEST_F(StreamingTest, RequestsCarryUsbbufPacketsAtEveryLevel) {
    RecordedBus& bus = bus_;
    usbOverride_ = &bus;
    for (uint32_t level : {1u, 4u, 8u}) {
        SCOPED_TRACE(level);
        storeDword("rate", 44100);
        storeDword("usbbuf", level);
        bus.submitted.clear();
        startWith("k3");
        feedConstantMic(1000, 1000, 200);
        run(100);
        const uint32_t inPacket = device_->pipes().inMaxPacket;
        size_t in = 0, silence = 0, blocks = 0;
        for (const auto& t : bus.submitted) {
            ASSERT_EQ(t.packetCount, level);
            if (t.endpointAddress & kernel::usb::kEndpointAddressIn) {
                ++in;
                for (uint32_t i = 0; i < level; ++i) EXPECT_EQ(t.packets[i].offset, i * inPacket);
                EXPECT_EQ(t.transferLength, level * inPacket);
            } else if (t.packets[0].length == driver::PlaybackEngine::kSilencePacketBytes) {
                ++silence;
                for (uint32_t i = 0; i < level; ++i) {
                    EXPECT_EQ(t.packets[i].offset, i * 192);
                    EXPECT_EQ(t.packets[i].length, 192u);
                }
                EXPECT_EQ(t.transferLength, level * 192);
            } else {
                ++blocks;
            }
        }
        EXPECT_GE(in, 5u);
        EXPECT_GE(silence, 1u);
        EXPECT_GE(blocks, 1u);
        device_.reset();
    }
}

// Monitoring on, the microphone and the playback both near full scale: their
// sum in the headphones saturates instead of wrapping round.
TEST_F(StreamingTest, TheHeadphoneSumSaturatesInsteadOfWrapping) {
    startWith("k3");
    set(SetCommand::SET_MONITOR, 1);
    run(50);
    std::vector<int16_t> music;
    for (int i = 0; i < 24000; ++i) music.insert(music.end(), {30000, -30000});
    auto pin = runningPin(PinId::Render);
    render_ = std::make_unique<RenderClient>(*pin, music, 1764, 6);
    feedConstantMic(30000, -30000, 400);
    run(300);
    const auto heard = tail(phones_.samples(), 480);
    for (size_t k = 0; k < heard.size(); k += 2) {
        EXPECT_EQ(heard[k], 32767) << "left, sample " << k;
        EXPECT_EQ(heard[k + 1], -32767) << "right, sample " << k;
        if (heard[k] != 32767) break;
    }
}

// End to end: with the link running and an application that returns its
// input unchanged, the microphone is heard in the headphones (monitor on) a
// fixed number of frames later.
// The statistics count a block the application answers late only once it
// has begun answering: not the blocks before its first answer, not those
// around a stop and start that no block saw.
TEST_F(StreamingTest, LateAnswersOfTheApplicationAreCountedOnceItAnswers) {
    startWith("k3");
    const auto late = [&] { return device_->streaming.mixer().statistics().linkPlaybackMissing; };
    openApplication();
    run(100);
    EXPECT_EQ(late(), 0u) << "on time, apart from the blocks before the first answer";
    const auto resyncs = device_->streaming.mixer().statistics().linkResyncs;

    auto app = std::move(app_); // the application stalls for four blocks
    run(20);
    app_ = std::move(app);
    run(50);
    // Of the four takes in the stall the first still finds the block
    // answered before it, three find nothing; the blocks pile up in the
    // capture ring and the answers to them come back together (in two reads,
    // one read carries at most 882 frames), and the takes drop exactly the
    // three stale blocks instead of running late from then on.
    EXPECT_EQ(late(), 3u);
    EXPECT_GT(device_->streaming.mixer().statistics().linkResyncs, resyncs);
    EXPECT_EQ(device_->streaming.mixer().statistics().linkFramesDropped, 3u * 240);
    const auto before = late();

    ASSERT_EQ(link(LinkCommand::LINK_STOP, app_->token).status, NtStatus::Success);
    ASSERT_EQ(link(LinkCommand::LINK_START, app_->token).status, NtStatus::Success);
    run(100);
    EXPECT_EQ(late(), before) << "a new start has not answered yet: its first blocks are not late";
}

TEST_F(StreamingTest, EchoThroughTheLinkHasAStableLatency) {
    startWith("k3");
    set(SetCommand::SET_MONITOR, 1);
    openApplication();
    run(50);
    std::vector<int16_t> impulses;
    const size_t period = 4800; // 100 ms
    for (size_t i = 0; i < 10 * period; ++i) {
        const int16_t v = (i % period == 0) ? 20000 : 0;
        impulses.insert(impulses.end(), {v, v});
    }
    const size_t micStart = headset_->statistics().inFrames;
    mic_.push(impulses);
    run(1100);
    const auto heard = phones_.samples();
    std::vector<long> latencies;
    size_t heardIndex = 0;
    for (size_t k = 0; k < heard.size() / 2; ++k)
        if (heard[2 * k] == 20000) latencies.push_back(static_cast<long>(k) - static_cast<long>(micStart) -
                                                       static_cast<long>(heardIndex++ * period));
    ASSERT_GE(latencies.size(), 8u);
    for (long l : latencies) EXPECT_EQ(l, latencies.front()) << "latency must not drift";
    // Measured on this design at 48 kHz, usbbuf 5: see docs/performance.md.
    RecordProperty("echo_latency_frames", static_cast<int>(latencies.front()));
    std::printf("echo latency through the link: %ld frames (%.2f ms)\n", latencies.front(), latencies.front() / 48.0);
}

// The application's 240-frame buffers through the link at every "usbbuf"
// level (48 kHz), monitoring on: impulses on the microphone every 100 ms
// come back through the link at one fixed latency, the least this exchange
// allows. Then the application stalls once, long enough to miss a take: the
// driver drops the oldest frames waiting beyond the least queue, and the
// impulses after it come back at the same latency as before.
class LinkLevelTest : public StreamingTest, public ::testing::WithParamInterface<int> {
protected:
    static constexpr size_t kAppBufferFrames = 240;
    static constexpr size_t kPeriod = 4800; // frames between impulses
    static constexpr int16_t kImpulse = 20000;

    // Where the microphone is: it runs on whether or not an IN request
    // collects its frames (48 a millisecond at 48 kHz).
    size_t micPosition() const {
        const auto st = headset_->statistics();
        return st.inFrames + 48 * st.inLostFrames;
    }
    // Frames from each impulse sent to its echo in the headphones, by the
    // impulse's number (at most one period of delay).
    std::map<size_t, long> echoes(size_t micStart) const {
        std::map<size_t, long> found;
        const auto heard = phones_.samples();
        for (size_t k = 0; k < heard.size() / 2; ++k) {
            if (heard[2 * k] != kImpulse || k < micStart) continue;
            const size_t impulse = (k - micStart) / kPeriod;
            found[impulse] = static_cast<long>(k - micStart - impulse * kPeriod);
        }
        return found;
    }
};

TEST_P(LinkLevelTest, TheApplicationsBufferComesBackAtTheLeastLatencyAlsoAfterALateAnswer) {
    const int level = GetParam();
    const uint32_t blockMs = static_cast<uint32_t>(level);
    storeDword("usbbuf", static_cast<uint32_t>(level));
    startWith("k3");
    set(SetCommand::SET_MONITOR, 1);
    openApplication(kAppBufferFrames);
    run(100);
    // Where the buffer does not divide into blocks the first takes may find
    // the queue short while it settles; from here on none may.
    const auto settled = device_->streaming.mixer().statistics();
    std::vector<int16_t> impulses;
    for (size_t i = 0; i < 20 * kPeriod; ++i) {
        const int16_t v = (i % kPeriod == 0) ? kImpulse : 0;
        impulses.insert(impulses.end(), {v, v});
    }
    const size_t micStart = micPosition();
    mic_.push(impulses);
    run(1000);
    EXPECT_EQ(device_->streaming.mixer().statistics().linkPlaybackMissing, settled.linkPlaybackMissing);

    // The stall covers a whole application buffer and a block: at least one
    // answer misses its take whatever the level. It starts as impulse 10 is
    // sent; that one may come back while the queue is being trimmed.
    auto app = std::move(app_);
    run(static_cast<uint32_t>(kAppBufferFrames / 48) + blockMs);
    app_ = std::move(app);
    run(1100);

    const auto found = echoes(micStart);
    ASSERT_TRUE(found.count(0)) << "nothing came back through the link";
    const long least = found.at(0);
    size_t after = 0;
    for (const auto& [impulse, delay] : found) {
        if (impulse == 10) continue;
        EXPECT_EQ(delay, least) << "impulse " << impulse;
        if (impulse > 10) ++after;
    }
    EXPECT_GE(found.size(), 19u);
    EXPECT_EQ(after, 9u) << "the impulses after the late answer came back";
    const auto stats = device_->streaming.mixer().statistics();
    EXPECT_GT(stats.linkPlaybackMissing, settled.linkPlaybackMissing);
    EXPECT_GE(stats.linkResyncs, 1u);
    std::printf("usbbuf %d: through the link %ld frames, %llu resynchronisations dropping %llu frames\n", level,
                least, static_cast<unsigned long long>(stats.linkResyncs),
                static_cast<unsigned long long>(stats.linkFramesDropped));
}

INSTANTIATE_TEST_SUITE_P(EveryUsbBufferLevel, LinkLevelTest, ::testing::Range(driver::kUsbBufferMin, driver::kUsbBufferMax + 1));

} // namespace
} // namespace headset::drivertest
