// The filter tables: what Windows builds its endpoints from.
#include <gtest/gtest.h>

#include <cstring>

#include "core/SettingsRecord.h"
#include "core/ks/FilterDescriptor.h"

using namespace headset;

namespace {

using namespace driver::ks;

TEST(ControlFilterDescriptor, IsAnAudioFilterWithoutPins) {
    // The control filter has one audio category and no pins, nodes or connections. Its rate is 0.
    const FilterDescriptor& f = controlFilterDescriptor();
    ASSERT_EQ(f.categories.size(), 1u);
    EXPECT_EQ(f.categories[0], kCategoryAudio);
    EXPECT_TRUE(f.pins.empty());
    EXPECT_TRUE(f.nodes.empty());
    EXPECT_TRUE(f.connections.empty());
    EXPECT_EQ(f.referenceGuid, kNameFilter);
    EXPECT_EQ(f.referenceString, "xmosctl");
    EXPECT_EQ(f.rate, 0);
}

TEST(MainFilterDescriptor, ExistsExactlyForTheRatesTheDriverAccepts) {
    // The list mixes accepted rates with 0 and a negative rate. A descriptor must exist exactly
    // when isValidRate accepts the rate.
    for (int32_t rate : {8000, 22050, 32000, 44100, 48000, 88200, 96000, 192000, 0, -48000}) {
        SCOPED_TRACE(rate);
        const FilterDescriptor* f = mainFilterDescriptor(rate);
        EXPECT_EQ(f != nullptr, driver::isValidRate(rate));
        if (f) {
            // A descriptor that exists reports the rate it was looked up with.
            EXPECT_EQ(f->rate, rate);
        }
    }
}

TEST(MainFilterDescriptor, KeepsOneInterfaceIdentityAcrossRates) {
    // The same reference string at every rate keeps the endpoints' paths
    // across a rate change; it must differ from the control filter's.
    for (int32_t rate : kMainFilterRates) {
        const FilterDescriptor* f = mainFilterDescriptor(rate);
        ASSERT_NE(f, nullptr);
        // Every rate's reference string is compared with the first rate's. That makes all of them
        // equal.
        EXPECT_EQ(f->referenceString, mainFilterDescriptor(kMainFilterRates[0])->referenceString);
        EXPECT_NE(f->referenceString, controlFilterDescriptor().referenceString);
        EXPECT_FALSE(f->displayName.empty());
    }
}

class MainFilterAtRate : public ::testing::TestWithParam<int32_t> {
protected:
    // The dereference is unchecked; it relies on the suite being instantiated only over
    // kMainFilterRates.
    const FilterDescriptor& filter() { return *mainFilterDescriptor(GetParam()); }
};

TEST_P(MainFilterAtRate, HasTheThreeAudioCategories) {
    const FilterDescriptor& f = filter();
    // The order counts. The factory tests match interface paths to categories by index, with
    // capture third.
    ASSERT_EQ(f.categories.size(), 3u);
    EXPECT_EQ(f.categories[0], kCategoryAudio);
    EXPECT_EQ(f.categories[1], kCategoryRender);
    EXPECT_EQ(f.categories[2], kCategoryCapture);
}

TEST_P(MainFilterAtRate, PinTable) {
    struct Expected {
        PinRole role;
        DataFlow flow;
        Communication communication;
        uint32_t instances;
        Guid category;
        uint32_t flags;
    };
    const Expected expected[] = {
        {PinRole::RenderStream, DataFlow::In, Communication::Sink, 1, kCategoryAudio, 0x1001D},
        {PinRole::SpeakerBridge, DataFlow::Out, Communication::Bridge, 0, kNodeTypeSpeaker, 0},
        {PinRole::CaptureStream, DataFlow::Out, Communication::Both, 1, kCategoryAudio, 0x1001D},
        {PinRole::MicrophoneBridge, DataFlow::In, Communication::None, 0, kNodeTypeMicrophone, 0},
    };
    const FilterDescriptor& f = filter();
    // Four pins, in the order render stream, speaker bridge, capture stream, microphone bridge.
    ASSERT_EQ(f.pins.size(), std::size(expected));
    for (uint32_t id = 0; id < f.pins.size(); ++id) {
        SCOPED_TRACE(id);
        const PinDescriptor& p = f.pins[id];
        // A pin's id equals its index, and pin(id) returns that same element.
        EXPECT_EQ(p.id, id);
        EXPECT_EQ(f.pin(id), &p);
        EXPECT_EQ(p.role, expected[id].role);
        EXPECT_EQ(p.dataFlow, expected[id].flow);
        EXPECT_EQ(p.communication, expected[id].communication);
        EXPECT_EQ(p.possibleInstances, expected[id].instances);
        EXPECT_EQ(p.category, expected[id].category);
        EXPECT_EQ(p.flags, expected[id].flags);
    }
    // An id past the last pin gives null rather than an out-of-range access.
    EXPECT_EQ(f.pin(4), nullptr);
}

TEST_P(MainFilterAtRate, StreamingPinsTakeStereo16BitAtTheFilterRateOnly) {
    const FilterDescriptor& f = filter();
    const auto rate = static_cast<uint32_t>(GetParam());
    for (uint32_t id : {kRenderPin, kCapturePin}) {
        SCOPED_TRACE(id);
        const auto& ranges = f.pins[id].dataRanges;
        // Each streaming pin has two ranges, WAVEFORMATEX first and DirectSound second.
        // intersectWithPin relies on being able to try both.
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0].specifier, kFormatSpecifierWaveFormatEx);
        EXPECT_EQ(ranges[1].specifier, kFormatSpecifierDSound);
        for (const AudioDataRange& r : ranges) {
            EXPECT_EQ(r.majorFormat, kFormatTypeAudio);
            EXPECT_EQ(r.subFormat, kFormatSubtypePcm);
            // 84 bytes is the header plus the five 32-bit limits. Equal minimum and maximum bits
            // and rates pin the format to one value.
            EXPECT_EQ(r.formatSize, 84u);
            EXPECT_EQ(r.maximumChannels, 2u);
            EXPECT_EQ(r.minimumBitsPerSample, 16u);
            EXPECT_EQ(r.maximumBitsPerSample, 16u);
            EXPECT_EQ(r.minimumSampleFrequency, rate);
            EXPECT_EQ(r.maximumSampleFrequency, rate);
        }
    }
}

TEST_P(MainFilterAtRate, BridgePinsCarryOneAnalogRange) {
    const FilterDescriptor& f = filter();
    for (uint32_t id : {kSpeakerBridgePin, kMicrophoneBridgePin}) {
        SCOPED_TRACE(id);
        const auto& ranges = f.pins[id].dataRanges;
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].majorFormat, kFormatTypeAudio);
        EXPECT_EQ(ranges[0].subFormat, kFormatSubtypeAnalog);
        EXPECT_EQ(ranges[0].specifier, kFormatSpecifierNone);
        // The bridge ranges are bare 64-byte headers, with no PCM limits.
        EXPECT_EQ(ranges[0].formatSize, 64u);
    }
}

TEST_P(MainFilterAtRate, NodeTable) {
    const FilterDescriptor& f = filter();
    const Guid types[] = {kNodeTypeDac, kNodeTypeAdc, kNodeTypeVolume, kNodeTypeVolume};
    ASSERT_EQ(f.nodes.size(), std::size(types));
    for (uint32_t id = 0; id < f.nodes.size(); ++id) {
        // A node's id equals its index, matching the node constants used in the chain walk below.
        EXPECT_EQ(f.nodes[id].id, id);
        EXPECT_EQ(f.nodes[id].type, types[id]) << id;
    }
}

// Follows the connections from a filter pin to the filter pin they end at,
// listing the nodes passed on the way.
std::vector<uint32_t> walk(const FilterDescriptor& f, uint32_t fromPin, uint32_t& toPin) {
    // Starts at the filter pin (node kFilterPins) and steps from node to node. Each step scans all
    // connections, and the last one leaving the current point wins. For the filter pin, the
    // connection's pin must also match. A node is matched by node alone because it has one output.
    // The walk runs at most connections.size() + 1 steps, so a cycle cannot loop forever. A dead
    // end or running out of steps returns kFilterPins as toPin.
    std::vector<uint32_t> nodes;
    uint32_t node = kFilterPins, pin = fromPin;
    for (size_t step = 0; step <= f.connections.size(); ++step) {
        const TopologyConnection* next = nullptr;
        for (const auto& c : f.connections)
            if (c.fromNode == node && (node != kFilterPins || c.fromNodePin == pin)) next = &c;
        if (!next) break;
        if (next->toNode == kFilterPins) {
            toPin = next->toNodePin;
            return nodes;
        }
        // Every hop into a node must enter through its input pin.
        EXPECT_EQ(next->toNodePin, kNodeInput);
        nodes.push_back(next->toNode);
        node = next->toNode;
    }
    toPin = kFilterPins;
    return nodes;
}

TEST_P(MainFilterAtRate, ConnectionsFormTheTwoChains) {
    const FilterDescriptor& f = filter();
    // Six connections: three per chain, pin to volume, volume to converter, and converter to pin.
    ASSERT_EQ(f.connections.size(), 6u);
    for (const auto& c : f.connections) {
        // Every end names an existing pin or node, and node ends use the
        // standard pins in the right direction.
        if (c.fromNode == kFilterPins) {
            ASSERT_NE(f.pin(c.fromNodePin), nullptr);
            EXPECT_EQ(f.pin(c.fromNodePin)->dataFlow, DataFlow::In);
        } else {
            EXPECT_LT(c.fromNode, f.nodes.size());
            EXPECT_EQ(c.fromNodePin, kNodeOutput);
        }
        if (c.toNode == kFilterPins) {
            ASSERT_NE(f.pin(c.toNodePin), nullptr);
            EXPECT_EQ(f.pin(c.toNodePin)->dataFlow, DataFlow::Out);
        } else {
            EXPECT_LT(c.toNode, f.nodes.size());
            EXPECT_EQ(c.toNodePin, kNodeInput);
        }
    }
    uint32_t end = 0;
    // Render passes the speaker volume and then the DAC and ends at the speaker bridge. The
    // microphone bridge passes the microphone volume and the ADC and ends at the capture pin.
    EXPECT_EQ(walk(f, kRenderPin, end), (std::vector<uint32_t>{kSpeakerVolumeNode, kDacNode}));
    EXPECT_EQ(end, kSpeakerBridgePin);
    EXPECT_EQ(walk(f, kMicrophoneBridgePin, end), (std::vector<uint32_t>{kMicrophoneVolumeNode, kAdcNode}));
    EXPECT_EQ(end, kCapturePin);
}

INSTANTIATE_TEST_SUITE_P(Rates, MainFilterAtRate, ::testing::ValuesIn(kMainFilterRates),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(KsGuid, WritesWindowsMemoryOrderAndReadsItBack) {
    // {6994AD04-93EF-11D0-A3CC-00A0C9223196}: the first three fields little-endian.
    const uint8_t expected[16] = {0x04, 0xAD, 0x94, 0x69, 0xEF, 0x93, 0xD0, 0x11,
                                  0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96};
    // The extra 17th byte is a sentinel; it must survive writeTo, proving exactly 16 bytes are
    // written.
    uint8_t bytes[17] = {};
    bytes[16] = 0x5A;
    ASSERT_TRUE(kCategoryAudio.writeTo(bytes, 16));
    EXPECT_EQ(0, std::memcmp(bytes, expected, 16));
    EXPECT_EQ(bytes[16], 0x5A);
    Guid back;
    ASSERT_TRUE(Guid::readFrom(bytes, 16, back));
    EXPECT_EQ(back, kCategoryAudio);

    // A 15-byte buffer or a null pointer makes both directions fail rather than write or read a
    // partial GUID.
    uint8_t small[15] = {};
    EXPECT_FALSE(kCategoryAudio.writeTo(small, sizeof small));
    EXPECT_FALSE(Guid::readFrom(bytes, 15, back));
    EXPECT_FALSE(kCategoryAudio.writeTo(nullptr, 16));
}

TEST(KsGuid, FormatsAsRegistryAndPathText) {
    // toString() gives upper-case hex in braces, and toString(false) gives lower case. The
    // lower-case form is the one that appears in interface paths.
    EXPECT_EQ(kProxyClsid.toString(), "{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
    EXPECT_EQ(kCategoryRender.toString(false), "{65e8773e-8f56-11d0-a3b9-00a0c9223196}");
    EXPECT_EQ(kFormatTypeAudio.toString(), "{73647561-0000-0010-8000-00AA00389B71}");
}

TEST(KsGuid, DriverNamesDifferOnlyInTheLastByte) {
    const Guid names[] = {kDriverName1, kDriverName2, kDriverName3, kDriverName4, kDriverName5, kDriverName6};
    // The last byte of the i-th name is i + 1. With that byte cleared, every name must equal the
    // first, so nothing else differs.
    for (size_t i = 0; i < std::size(names); ++i) {
        Guid stem = names[i];
        EXPECT_EQ(stem.data4[7], i + 1);
        stem.data4[7] = 0;
        Guid first = names[0];
        first.data4[7] = 0;
        EXPECT_EQ(stem, first);
    }
}

} // namespace
