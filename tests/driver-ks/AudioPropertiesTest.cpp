// The audio properties of the main filter, on a started driver with the
// software headset behind it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "DriverFixture.h"
#include "core/ks/AudioProperties.h"
#include "core/ks/FilterDescriptor.h"
#include "core/ks/NodePropertyRequest.h"
#include "protocol/WireBuffer.h"

using namespace headset;

namespace {

using namespace driver::ks;
using driver::Setting;
using protocol::NtStatus;

// Each helper builds a NodePropertyRequest and sends it straight to volumeLevelProperty for the
// device that plugIn created.
class VolumeProperty : public drivertest::DriverFixture {
protected:
    struct Answer {
        NtStatus status;
        size_t returned;
    };

    Answer call(uint32_t node, uint32_t flags, uint8_t* value, size_t size, int32_t channel = 0,
                bool hasChannel = true) {
        NodePropertyRequest r;
        r.nodeId = node;
        // The topology flag is always added, so the flags given by callers name only the
        // operation.
        r.flags = flags | property::kTopology;
        r.channel = channel;
        r.hasChannel = hasChannel;
        r.value = value;
        r.valueSize = size;
        // Zero-initialised, so returned reads 0 when the handler leaves it unset.
        Answer a{};
        a.status = volumeLevelProperty(*device_, r, a.returned);
        return a;
    }
    NtStatus set(uint32_t node, int32_t value) {
        uint8_t bytes[4];
        protocol::WireWriter(bytes, 4).u32(0, static_cast<uint32_t>(value));
        return call(node, property::kSet, bytes, 4).status;
    }
    // A failed get is recorded, but the helper still returns whatever the buffer holds.
    int32_t get(uint32_t node) {
        uint8_t bytes[4] = {};
        const Answer a = call(node, property::kGet, bytes, 4);
        EXPECT_EQ(a.status, NtStatus::Success);
        EXPECT_EQ(a.returned, 4u);
        uint32_t v = 0;
        protocol::WireReader(bytes, 4).u32(0, v);
        return static_cast<int32_t>(v);
    }
    std::pair<int32_t, int32_t> basicSupportRange(uint32_t node) {
        // 72 bytes is the full description, so the whole range is present.
        std::array<uint8_t, 72> out{};
        EXPECT_EQ(call(node, property::kBasicSupport, out.data(), out.size()).status, NtStatus::Success);
        uint32_t lo = 0, hi = 0;
        protocol::WireReader(out.data(), out.size()).u32(basicsupport::kMinimum, lo);
        protocol::WireReader(out.data(), out.size()).u32(basicsupport::kMaximum, hi);
        return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
    }
    // The SET_CUR requests the headset's volume unit received.
    std::vector<softheadset::ControlRecord> volumeRequests() {
        std::vector<softheadset::ControlRecord> out;
        // Keeps only requests with index 0x0200 and 0x02 in the high byte of value.
        for (const auto& c : headset_->controlLog())
            if (c.setup.index == 0x0200 && (c.setup.value >> 8) == 0x02) out.push_back(c);
        return out;
    }
};

// The answer grows in whole blocks: fewer than 40 bytes give 4, 40 to 71 give 40, and 72 or more
// give 72. For example, 71 gives 40, and 3 gives BufferTooSmall.
TEST_F(VolumeProperty, BasicSupportAnswersAsMuchAsFits) {
    plugIn("k2");
    struct Case {
        size_t bufferSize;
        size_t returned;
    };
    for (const Case c : {Case{4, 4}, Case{39, 4}, Case{40, 40}, Case{71, 40}, Case{72, 72}, Case{100, 72}}) {
        SCOPED_TRACE(c.bufferSize);
        std::array<uint8_t, 100> out;
        // 0xEE marks bytes the handler must not touch, so any write past the returned size fails
        // the check.
        out.fill(0xEE);
        const Answer a = call(kSpeakerVolumeNode, property::kBasicSupport, out.data(), c.bufferSize);
        ASSERT_EQ(a.status, NtStatus::Success);
        ASSERT_EQ(a.returned, c.returned);
        for (size_t i = a.returned; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i << " written";

        // The reader is limited to the returned bytes, and fields beyond them are skipped by the
        // continue checks below.
        protocol::WireReader r(out.data(), a.returned);
        auto u32 = [&](size_t off) { uint32_t v = 0; r.u32(off, v); return v; };
        EXPECT_EQ(u32(basicsupport::kAccessFlags), 0x203u); // get, set, basic support
        if (a.returned < 40) continue;
        EXPECT_EQ(u32(basicsupport::kDescriptionSize), 72u);
        Guid typeSet;
        Guid::readFrom(out.data() + basicsupport::kTypeSet, 16, typeSet);
        EXPECT_EQ(typeSet, kPropertyTypeSetGeneral);
        EXPECT_EQ(u32(basicsupport::kTypeId), 3u); // 32-bit integer
        EXPECT_EQ(u32(basicsupport::kMembersListCount), 1u);
        if (a.returned < 72) continue;
        EXPECT_EQ(u32(basicsupport::kMembersFlags), 2u); // stepped ranges
        EXPECT_EQ(u32(basicsupport::kMembersSize), 16u);
        EXPECT_EQ(u32(basicsupport::kMembersCount), 1u);
        EXPECT_EQ(u32(basicsupport::kMembersHeaderFlags), 2u);
        EXPECT_EQ(u32(basicsupport::kSteppingDelta), 1u);
        // The k2 speaker range in the raw units the headset receives.
        EXPECT_EQ(static_cast<int32_t>(u32(basicsupport::kMinimum)), -7264);
        EXPECT_EQ(static_cast<int32_t>(u32(basicsupport::kMaximum)), -241);
    }
    uint8_t three[3];
    EXPECT_EQ(call(kSpeakerVolumeNode, property::kBasicSupport, three, 3).status, NtStatus::BufferTooSmall);
}

struct ModelRanges {
    const char* model;
    std::pair<int32_t, int32_t> speaker;
};

class VolumeRangeByModel : public VolumeProperty, public ::testing::WithParamInterface<ModelRanges> {};

TEST_P(VolumeRangeByModel, SpeakerRangeFollowsTheModelMicrophoneIsPercent) {
    plugIn(GetParam().model);
    EXPECT_EQ(basicSupportRange(kSpeakerVolumeNode), GetParam().speaker);
    // The microphone volume is a percentage on every model.
    EXPECT_EQ(basicSupportRange(kMicrophoneVolumeNode), (std::pair<int32_t, int32_t>{0, 100}));
}

// The model string becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Models, VolumeRangeByModel,
                         ::testing::Values(ModelRanges{"k2", {-7264, -241}}, ModelRanges{"k2b", {-7264, -3584}},
                                           ModelRanges{"k2c", {0, 100}}, ModelRanges{"k3", {0, 100}}),
                         [](const auto& info) { return std::string(info.param.model); });

TEST_F(VolumeProperty, K2SetGoesToBothChannelsOfTheVolumeUnit) {
    plugIn("k2");
    headset_->clearControlLog();
    // One set on the k2 speaker node sends one request to each of the two channels.
    ASSERT_EQ(set(kSpeakerVolumeNode, -1000), NtStatus::Success);

    const auto requests = volumeRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].setup.requestType, 0x21);
        EXPECT_EQ(requests[i].setup.request, 0x01);
        // value 0x0201 for the first request and 0x0202 for the second, so the channel is in the
        // low byte.
        EXPECT_EQ(requests[i].setup.value, 0x0201 + i);
        EXPECT_EQ(requests[i].setup.index, 0x0200);
        EXPECT_EQ(requests[i].setup.length, 2);
        // -1000 is 0xFC18 as a 16-bit value, sent low byte first.
        EXPECT_EQ(requests[i].data, (std::vector<uint8_t>{0x18, 0xFC})); // 0xFC18 = -1000
    }
    EXPECT_EQ(headset_->volume(1), -1000);
    EXPECT_EQ(headset_->volume(2), -1000);
    EXPECT_EQ(get(kSpeakerVolumeNode), -1000);
    // The k2 value is also kept in the mixer under HwK2Vol.
    EXPECT_EQ(device_->mixer.getSigned(Setting::HwK2Vol), -1000);
}

TEST_F(VolumeProperty, K2bKeepsItsOwnField) {
    plugIn("k2b");
    const int32_t before = device_->mixer.getSigned(Setting::HwK2Vol);
    headset_->clearControlLog();
    ASSERT_EQ(set(kSpeakerVolumeNode, -5000), NtStatus::Success);
    EXPECT_EQ(volumeRequests().size(), 2u);
    EXPECT_EQ(device_->mixer.getSigned(Setting::HwK2bVol), -5000);
    // Setting the k2b volume leaves the k2 field unchanged, so switching models does not carry one
    // model's volume over to the other.
    EXPECT_EQ(device_->mixer.getSigned(Setting::HwK2Vol), before);
    EXPECT_EQ(get(kSpeakerVolumeNode), -5000);
}

TEST_F(VolumeProperty, SoftwareVolumesStayInTheDriver) {
    plugIn("k3");
    headset_->clearControlLog();
    ASSERT_EQ(set(kSpeakerVolumeNode, 40), NtStatus::Success);
    ASSERT_EQ(set(kMicrophoneVolumeNode, 55), NtStatus::Success);
    // On k3 both volumes stay in the mixer and no control transfer reaches the headset.
    EXPECT_TRUE(headset_->controlLog().empty());
    EXPECT_EQ(get(kSpeakerVolumeNode), 40);
    EXPECT_EQ(get(kMicrophoneVolumeNode), 55);
    EXPECT_EQ(device_->mixer.get(Setting::HwPlayVol12), 40u);
    EXPECT_EQ(device_->mixer.get(Setting::VirtualMicVol12), 55u);
}

TEST_F(VolumeProperty, MicrophoneRoundTripOnAHardwareVolumeModel) {
    plugIn("k2");
    headset_->clearControlLog();
    ASSERT_EQ(set(kMicrophoneVolumeNode, 70), NtStatus::Success);
    // The microphone volume is held in the driver even on a model whose speaker volume is in
    // hardware.
    EXPECT_TRUE(volumeRequests().empty());
    EXPECT_EQ(get(kMicrophoneVolumeNode), 70);
    EXPECT_EQ(device_->mixer.get(Setting::VirtualMicVol12), 70u);
}

TEST_F(VolumeProperty, SetsOutsideTheRangeAreClamped) {
    struct Case {
        const char* model;
        uint32_t node;
        int32_t requested;
        int32_t stored;
    };
    const Case cases[] = {
        {"k2", kSpeakerVolumeNode, -9000, -7264},
        {"k2", kSpeakerVolumeNode, 0, -241},
        {"k2b", kSpeakerVolumeNode, -241, -3584},
        {"k3", kSpeakerVolumeNode, 150, 100},
        {"k3", kSpeakerVolumeNode, -5, 0},
        {"k3", kMicrophoneVolumeNode, 1000000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.requested));
        plugIn(c.model);
        headset_->clearControlLog();
        ASSERT_EQ(set(c.node, c.requested), NtStatus::Success);
        EXPECT_EQ(get(c.node), c.stored);
        for (const auto& r : volumeRequests())
            EXPECT_EQ(static_cast<int16_t>(r.data[0] | (r.data[1] << 8)), c.stored);
        // Unplugged so the next case's plugIn starts from a fresh device.
        unplugDevice();
    }
}

TEST_F(VolumeProperty, BadRequestsFailAndChangeNothing) {
    plugIn("k2");
    // A known stored value, so any change made by a failing request would show in the final get.
    ASSERT_EQ(set(kSpeakerVolumeNode, -2000), NtStatus::Success);
    headset_->clearControlLog();

    struct Case {
        const char* name;
        uint32_t node;
        uint32_t flags;
        size_t valueSize;
        bool nullValue;
        bool hasChannel;
        int32_t channel;
        NtStatus status;
    };
    // Channels -1, 0 and 1 are valid; other channels, both or neither of get and set, a DAC node
    // or node 9 are rejected; short or missing buffers give BufferTooSmall.
    const Case cases[] = {
        {"get, 3-byte value", kSpeakerVolumeNode, property::kGet, 3, false, true, 0, NtStatus::BufferTooSmall},
        {"get, no value buffer", kSpeakerVolumeNode, property::kGet, 4, true, true, 0, NtStatus::BufferTooSmall},
        {"get, no channel", kSpeakerVolumeNode, property::kGet, 4, false, false, 0, NtStatus::InvalidParameter},
        {"get, channel 2", kSpeakerVolumeNode, property::kGet, 4, false, true, 2, NtStatus::InvalidParameter},
        {"get, channel -2", kSpeakerVolumeNode, property::kGet, 4, false, true, -2, NtStatus::InvalidParameter},
        {"set, 3-byte value", kSpeakerVolumeNode, property::kSet, 3, false, true, 0, NtStatus::BufferTooSmall},
        {"set, no channel", kSpeakerVolumeNode, property::kSet, 4, false, false, 0, NtStatus::InvalidParameter},
        {"set, channel 7", kSpeakerVolumeNode, property::kSet, 4, false, true, 7, NtStatus::InvalidParameter},
        {"get and set at once", kSpeakerVolumeNode, property::kGet | property::kSet, 4, false, true, 0,
         NtStatus::InvalidParameter},
        {"no operation", kSpeakerVolumeNode, 0, 4, false, true, 0, NtStatus::InvalidParameter},
        {"DAC node", kDacNode, property::kSet, 4, false, true, 0, NtStatus::InvalidDeviceRequest},
        {"node past the table", 9, property::kGet, 4, false, true, 0, NtStatus::InvalidDeviceRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t value[4];
        // The buffer is preset to -3000, so the check below shows that no failing call wrote into
        // it.
        protocol::WireWriter(value, 4).u32(0, static_cast<uint32_t>(-3000));
        const Answer a = call(c.node, c.flags, c.nullValue ? nullptr : value, c.valueSize, c.channel, c.hasChannel);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.returned, 0u);
        EXPECT_EQ(static_cast<int32_t>(value[0] | value[1] << 8 | value[2] << 16 | value[3] << 24), -3000);
    }
    // None of the rejected requests reached the headset.
    EXPECT_TRUE(headset_->controlLog().empty());
    EXPECT_EQ(get(kSpeakerVolumeNode), -2000);

    // Every channel of the node reads the one value.
    for (int32_t channel : {-1, 0, 1}) {
        uint8_t v[4] = {};
        // Channels -1, 0 and 1 all succeed against the same stored value.
        EXPECT_EQ(call(kSpeakerVolumeNode, property::kGet, v, 4, channel).status, NtStatus::Success) << channel;
    }

    // The right node but another property id: the volume handler rejects it.
    NodePropertyRequest position;
    position.propertyId = property::kAudioPosition;
    position.flags = property::kGet;
    position.nodeId = kSpeakerVolumeNode;
    uint8_t out[16];
    position.value = out;
    position.valueSize = sizeof out;
    // Starts at 1 to show that the handler resets returned to 0 on failure.
    size_t returned = 1;
    EXPECT_EQ(volumeLevelProperty(*device_, position, returned), NtStatus::InvalidDeviceRequest);
    EXPECT_EQ(returned, 0u);
}

TEST(NodePropertyRequestParse, ReadsTheChannelInstance) {
    // Layout: the property set GUID in the first 16 bytes, then id, flags, node id and channel at
    // the channelproperty offsets; 40 bytes include the channel.
    std::array<uint8_t, 48> instance{};
    protocol::WireWriter w(instance.data(), instance.size());
    kPropertySetAudio.writeTo(instance.data(), 16);
    w.u32(channelproperty::kId, property::kAudioVolumeLevel);
    w.u32(channelproperty::kFlags, property::kGet | property::kTopology);
    w.u32(channelproperty::kNodeId, 3);
    // All bits set reads back as channel -1.
    w.u32(channelproperty::kChannel, 0xFFFFFFFF);
    uint8_t value[4];

    NodePropertyRequest r;
    ASSERT_TRUE(NodePropertyRequest::parse(instance.data(), 40, value, sizeof value, r));
    EXPECT_EQ(r.propertyId, property::kAudioVolumeLevel);
    EXPECT_EQ(r.flags, property::kGet | property::kTopology);
    EXPECT_EQ(r.nodeId, 3u);
    EXPECT_TRUE(r.hasChannel);
    EXPECT_EQ(r.channel, -1);
    EXPECT_TRUE(r.channelWellFormed());
    // The value pointer is kept as given; its bytes are not copied.
    EXPECT_EQ(r.value, value);
    EXPECT_EQ(r.valueSize, 4u);

    // A node property without the channel (32..39 bytes) parses, but has none.
    for (size_t size : {32u, 36u, 39u}) {
        ASSERT_TRUE(NodePropertyRequest::parse(instance.data(), size, value, sizeof value, r)) << size;
        EXPECT_FALSE(r.hasChannel) << size;
        EXPECT_FALSE(r.channelWellFormed()) << size;
    }

    NodePropertyRequest untouched;
    untouched.nodeId = 77;
    // On failure the output request is left unchanged, which nodeId 77 shows; too short, null and
    // wrong set GUID all fail.
    EXPECT_FALSE(NodePropertyRequest::parse(instance.data(), 31, value, sizeof value, untouched));
    EXPECT_FALSE(NodePropertyRequest::parse(nullptr, 40, value, sizeof value, untouched));
    // Overwrites the set GUID, so the instance no longer belongs to the audio property set.
    kNameFilter.writeTo(instance.data(), 16);
    EXPECT_FALSE(NodePropertyRequest::parse(instance.data(), 40, value, sizeof value, untouched));
    EXPECT_EQ(untouched.nodeId, 77u);
}

TEST(PositionProperty, PlayAndWriteOffsetAreTheBytePosition) {
    std::array<uint8_t, 20> out;
    out.fill(0xEE);
    size_t returned = 0;
    const uint64_t position = 0x0000000123456789ull;
    // The answer is 16 bytes, with the same byte position as both the play offset and the write
    // offset.
    ASSERT_EQ(getPosition(position, out.data(), out.size(), &returned), NtStatus::Success);
    EXPECT_EQ(returned, 16u);
    uint64_t play = 0, write = 0;
    protocol::WireReader(out.data(), 16).u64(audioposition::kPlayOffset, play);
    protocol::WireReader(out.data(), 16).u64(audioposition::kWriteOffset, write);
    EXPECT_EQ(play, position);
    EXPECT_EQ(write, position);
    // The byte just past the 16 returned bytes keeps its 0xEE fill.
    EXPECT_EQ(out[16], 0xEE);

    out.fill(0xEE);
    // One byte short is refused without writing anything, and returned is cleared.
    EXPECT_EQ(getPosition(position, out.data(), 15, &returned), NtStatus::BufferTooSmall);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(out[0], 0xEE);
    // Called without a returned pointer, which the function's default argument allows.
    EXPECT_EQ(getPosition(position, nullptr, 16), NtStatus::BufferTooSmall);
}

} // namespace
