// The streaming-pin endpoint on the main filter's socket: format
// negotiation, state steps, frames submitted and returned by the headset's
// clock, and the limits a client cannot pass.
#include <algorithm>
#include <cstdlib>

#include "HostFixture.h"
#include "protocol/PinFormat.h"
#include "protocol/Pins.h"

namespace headset::hosttest {
namespace {

using protocol::host::PinMessage;

constexpr uint16_t type(PinMessage m) { return static_cast<uint16_t>(m); }
using protocol::PinId;
using protocol::PinState;
using protocol::wireValue;

class HostPinTest : public HostFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        host_ = std::make_unique<HostProcess>(folder_.path() + "/state", folder_.path() + "/run");
        startHost({"--mic", "sine:1000:-6"});
    }
    Completion call(HostClient& c, PinMessage m, uint32_t argument, const std::vector<uint8_t>& input = {},
                    uint32_t outputLength = 0) {
        Completion reply;
        EXPECT_TRUE(c.call(type(m), argument, input, outputLength, reply, 3000));
        return reply;
    }
    NtStatus open(HostClient& c, PinId pin, uint32_t rate = 48000, uint32_t channels = 2) {
        return call(c, PinMessage::PinOpen, wireValue(pin), protocol::pinformat::makePcmFormat(channels, 16, rate),
                    protocol::host::kPinFormatBytes)
            .status;
    }
    void runPin(HostClient& c) {
        for (PinState s : {PinState::Acquire, PinState::Pause, PinState::Run})
            ASSERT_EQ(call(c, PinMessage::PinSetState, wireValue(s)).status, NtStatus::Success);
    }
};

TEST_F(HostPinTest, ARefusedFormatComesBackWithThePinsOwn) {
    HostClient client;
    connectMain(client);
    const Completion c = call(client, PinMessage::PinOpen, wireValue(PinId::Render), protocol::pinformat::makePcmFormat(1, 16, 44100),
                              protocol::host::kPinFormatBytes);
    EXPECT_EQ(c.status, NtStatus::NoMatch);
    protocol::pinformat::AudioFormat accepted;
    ASSERT_TRUE(protocol::pinformat::parseAudioFormat(c.output.data(), c.output.size(), accepted));
    EXPECT_EQ(accepted, (protocol::pinformat::AudioFormat{2, 16, 48000}));
    // Then the format it names is accepted.
    EXPECT_EQ(open(client, PinId::Render), NtStatus::Success);
}

TEST_F(HostPinTest, CaptureFramesReturnWithTheMicrophone) {
    HostClient client;
    connectMain(client);
    ASSERT_EQ(open(client, PinId::Capture), NtStatus::Success);
    runPin(client);
    for (int i = 0; i < 4; ++i) ASSERT_NE(client.send(type(PinMessage::PinSubmit), 0, {}, 1920), 0u);
    int16_t peak = 0;
    for (int i = 0; i < 4; ++i) {
        Completion c;
        ASSERT_TRUE(client.next(c, 2000));
        EXPECT_EQ(c.type, type(PinMessage::PinSubmit));
        EXPECT_EQ(c.status, NtStatus::Success);
        EXPECT_EQ(c.output.size(), 1920u);
        for (size_t k = 0; k + 1 < c.output.size(); k += 2)
            peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(static_cast<int16_t>(c.output[k] | c.output[k + 1] << 8))));
    }
    EXPECT_GT(peak, 8000); // a -6 dBFS tone
    const Completion stop = call(client, PinMessage::PinSetState, wireValue(PinState::Pause), {}, 8);
    EXPECT_EQ(stop.status, NtStatus::Success);
    EXPECT_GE(protocol::WireReader(stop.output.data(), stop.output.size()).wordOr(0, 0), 4u * 1920u);
}

TEST_F(HostPinTest, RenderFramesAreConsumedAndAStopReturnsTheRest) {
    HostClient client;
    connectMain(client);
    ASSERT_EQ(open(client, PinId::Render), NtStatus::Success);
    runPin(client);
    const std::vector<uint8_t> frame(1920, 0x11);
    const uint64_t first = client.send(type(PinMessage::PinSubmit), 0, frame, 0);
    Completion c;
    ASSERT_TRUE(client.wait(first, c, 2000));
    EXPECT_EQ(c.status, NtStatus::Success);
    EXPECT_EQ(protocol::WireReader(c.output.data(), c.output.size()).wordOr(0, 0), 1920u);
    // Queue more than the clock plays before the stop: all come back.
    std::vector<uint64_t> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(client.send(type(PinMessage::PinSubmit), 0, std::vector<uint8_t>(38400, 0), 0));
    for (PinState s : {PinState::Pause, PinState::Acquire, PinState::Stop}) call(client, PinMessage::PinSetState, wireValue(s));
    for (uint64_t id : ids) EXPECT_TRUE(client.wait(id, c, 2000));
}

TEST_F(HostPinTest, OneInstancePerPinUntilItsConnectionCloses) {
    auto first = std::make_unique<HostClient>();
    connectMain(*first);
    ASSERT_EQ(open(*first, PinId::Render), NtStatus::Success);
    EXPECT_EQ(open(*first, PinId::Capture), NtStatus::InvalidDeviceRequest); // one pin per connection
    HostClient second;
    connectMain(second);
    EXPECT_EQ(open(second, PinId::Render), NtStatus::InsufficientResources);
    first.reset();
    NtStatus status = NtStatus::InsufficientResources;
    for (int i = 0; i < 100 && status != NtStatus::Success; ++i) {
        HostClient retry;
        connectMain(retry);
        status = open(retry, PinId::Render);
    }
    EXPECT_EQ(status, NtStatus::Success);
}

TEST_F(HostPinTest, RequestsThePinCannotTakeAreRefused) {
    HostClient client;
    connectMain(client);
    EXPECT_EQ(call(client, PinMessage::PinSubmit, 0, std::vector<uint8_t>(16, 0)).status,
              NtStatus::InvalidDeviceRequest); // no pin yet
    EXPECT_EQ(call(client, PinMessage::PinOpen, wireValue(PinId::SpeakerBridge), protocol::pinformat::makePcmFormat(2, 16, 48000)).status,
              NtStatus::InvalidParameter); // a bridge pin
    EXPECT_EQ(call(client, PinMessage::PinOpen, wireValue(PinId::Render), std::vector<uint8_t>(10, 0)).status,
              NtStatus::InvalidParameter); // not a format
    ASSERT_EQ(open(client, PinId::Render), NtStatus::Success);
    struct Case {
        const char* what;
        uint32_t argument;
        size_t bytes;
        NtStatus status;
    };
    for (const Case& c : {Case{"not whole frames", 0, 6, NtStatus::InvalidParameter},
                          Case{"empty", 0, 0, NtStatus::InvalidParameter},
                          Case{"over the frame limit", 0, protocol::host::kMaxPinFrameBytes + 4, NtStatus::InvalidParameter}})
        EXPECT_EQ(call(client, PinMessage::PinSubmit, c.argument, std::vector<uint8_t>(c.bytes, 0)).status, c.status)
            << c.what;
    EXPECT_EQ(call(client, PinMessage::PinSetState, wireValue(PinState::Run) + 4).status, NtStatus::InvalidParameter);
    EXPECT_EQ(call(client, PinMessage::PinSetState, wireValue(PinState::Run)).status, NtStatus::InvalidDeviceRequest); // stop → run skips two
    // Stopped, the pin keeps what it is given: the seventeenth frame is refused.
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < protocol::host::kMaxPinFramesInFlight; ++i)
        ids.push_back(client.send(type(PinMessage::PinSubmit), 0, std::vector<uint8_t>(64, 0), 0));
    EXPECT_EQ(call(client, PinMessage::PinSubmit, 0, std::vector<uint8_t>(64, 0)).status, NtStatus::InsufficientResources);
    // Closing returns them.
    EXPECT_EQ(call(client, PinMessage::PinClose, 0).status, NtStatus::Success);
    Completion c;
    for (uint64_t id : ids) EXPECT_TRUE(client.wait(id, c, 2000));
}

// Surprise removal under running pins: every frame a client has out comes
// back at once with STATUS_DEVICE_REMOVED (a capture frame with what it
// recorded), and so does every later pin message on the connection, whatever
// the client's pin did: the status an endpoint client stops on.
TEST_F(HostPinTest, UnplugCompletesEveryPinRequestWithDeviceRemoved) {
    HostClient capture, render, idle;
    connectMain(capture);
    connectMain(render);
    connectMain(idle);
    ASSERT_EQ(open(capture, PinId::Capture), NtStatus::Success);
    runPin(capture);
    ASSERT_EQ(open(render, PinId::Render), NtStatus::Success);
    runPin(render);
    std::vector<uint64_t> captureIds, renderIds;
    for (int i = 0; i < 8; ++i) captureIds.push_back(capture.send(type(PinMessage::PinSubmit), 0, {}, 38400));
    for (int i = 0; i < 8; ++i)
        renderIds.push_back(render.send(type(PinMessage::PinSubmit), 0, std::vector<uint8_t>(38400, 0), 0));
    // The first capture frame is full once 200 ms of the clock have passed.
    Completion c;
    ASSERT_TRUE(capture.wait(captureIds.front(), c, 3000));
    EXPECT_EQ(c.status, NtStatus::Success);

    HostClient hostControl;
    std::string error;
    ASSERT_TRUE(hostControl.connect(discovery::publishRoot(host_->runtimeFolder()) + "/" +
                                        protocol::host::kHostControlSocket,
                                    error))
        << error;
    Completion unplugged;
    ASSERT_TRUE(hostControl.call(protocol::host::kHostControlMessage,
                                 static_cast<uint32_t>(protocol::host::HostControlCommand::Unplug), {}, 0, unplugged));
    EXPECT_EQ(unplugged.status, NtStatus::Success);
    // The unplug's answer comes after the pins were closed: the frames are
    // back already, not paced by a clock that no longer runs. Frames complete
    // in order; those the clock finished before the unplug (each is 200 ms,
    // so one or two on a slow machine) succeeded, every later one comes back
    // removed.
    auto expectRemovedAfterPlayed = [&](HostClient& client, const std::vector<uint64_t>& ids, size_t first) {
        bool removedSeen = false;
        for (size_t i = first; i < ids.size(); ++i) {
            ASSERT_TRUE(client.wait(ids[i], c, 500)) << i;
            EXPECT_LE(c.output.size(), 38400u);
            if (c.status == NtStatus::Success) {
                EXPECT_FALSE(removedSeen) << "frame " << i << " finished after one came back removed";
                continue;
            }
            EXPECT_EQ(c.status, NtStatus::DeviceRemoved) << i;
            removedSeen = true;
        }
        EXPECT_TRUE(removedSeen);
    };
    expectRemovedAfterPlayed(capture, captureIds, 1);
    expectRemovedAfterPlayed(render, renderIds, 0);
    for (HostClient* client : {&capture, &render, &idle}) {
        EXPECT_EQ(call(*client, PinMessage::PinSubmit, 0, {}, 64).status, NtStatus::DeviceRemoved);
        EXPECT_EQ(call(*client, PinMessage::PinSetState, wireValue(PinState::Stop)).status, NtStatus::DeviceRemoved);
        EXPECT_EQ(call(*client, PinMessage::PinOpen, wireValue(PinId::Capture), protocol::pinformat::makePcmFormat(2, 16, 48000)).status,
                  NtStatus::DeviceRemoved);
    }
}

} // namespace
} // namespace headset::hosttest
