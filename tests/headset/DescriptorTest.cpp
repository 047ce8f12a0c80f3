// Every model's descriptors, read over endpoint 0 the way a host stack reads
// them and checked field by field against USB Audio Class 1.0.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "HeadsetTestSupport.h"
#include "headset/HeadsetDescriptors.h"
#include "protocol/ProductIds.h"

using namespace headset;

namespace headset::softheadset::testing {
namespace {

// Assembles a 16-bit little-endian field from two descriptor bytes: 0x00, 0x01 gives 0x0100, the
// bcdADC value checked for the header.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Holds the standard 9-byte endpoint descriptor's fields, plus the bmAttributes of the
// class-specific general endpoint descriptor if one followed it.
struct Endpoint {
    uint8_t address = 0, attributes = 0, interval = 0;
    uint16_t maxPacket = 0;
    bool hasClassDescriptor = false;
    uint8_t classAttributes = 0;
};
// Holds one (interface number, alternate setting) pair. Class, subclass and the declared endpoint
// count come from the interface descriptor, terminalLink and formatTag from the AS general
// descriptor, channels/subframe/bits/rates from the format descriptor, and endpoints from the
// endpoint descriptors that follow.
struct Alternate {
    uint8_t cls = 0, subclass = 0, declaredEndpoints = 0;
    bool hasGeneral = false;
    uint8_t terminalLink = 0;
    uint16_t formatTag = 0;
    bool hasFormat = false;
    uint8_t channels = 0, subframe = 0, bits = 0;
    std::vector<uint32_t> rates;
    std::vector<Endpoint> endpoints;
};
// Holds an AudioControl terminal or unit, keyed by its ID in Parsed::entities; which fields are
// filled depends on subtype: terminals set terminalType, input terminals channels, output
// terminals and feature units source.
struct Entity {
    uint8_t subtype = 0;
    uint16_t terminalType = 0;
    uint8_t source = 0, channels = 0;
    std::vector<uint8_t> controls; // feature unit: master, ch1, ch2 …
};
// acTotal is the AC header's own wTotalLength, while acMeasured is the byte count from the header
// to the next interface descriptor (or the end of the configuration), so the two can be compared;
// collection is the header's list of streaming interface numbers.
struct Parsed {
    uint8_t numInterfaces = 0, configurationValue = 0;
    std::map<std::pair<uint8_t, uint8_t>, Alternate> alternates;
    std::map<uint8_t, Entity> entities;
    std::vector<uint8_t> collection;
    uint16_t acTotal = 0;
    size_t acMeasured = 0;
};

// Walks the whole configuration: every descriptor's length and type is
// checked before its fields are read.
Parsed walk(const std::vector<uint8_t>& c) {
    // Checks use EXPECT rather than ASSERT so that one walk reports every mismatch; only a
    // descriptor overrunning the buffer stops it.
    Parsed p;
    EXPECT_GE(c.size(), 9u);
    EXPECT_EQ(c[0], 9);
    EXPECT_EQ(c[1], usb::kDescriptorConfiguration);
    // The caller asked for exactly wTotalLength bytes, so the field must equal the size returned.
    EXPECT_EQ(le16(&c[2]), c.size()) << "wTotalLength";
    p.numInterfaces = c[4];
    p.configurationValue = c[5];
    EXPECT_NE(p.configurationValue, 0);
    EXPECT_TRUE(c[7] & 0x80) << "bmAttributes bit 7 is reserved as one";

    // alt and ep point at the most recent interface and endpoint so that class-specific
    // descriptors attach to them; map nodes keep their addresses as more alternates are inserted.
    Alternate* alt = nullptr;
    Endpoint* ep = nullptr;
    // acStart and inAc mark the AudioControl class-specific block so its real length can be
    // measured when it ends.
    size_t acStart = 0;
    bool inAc = false;
    for (size_t pos = 9; pos < c.size();) {
        const uint8_t len = c[pos];
        EXPECT_GE(len, 2) << "at " << pos;
        // A length under 2 would stall the walk (zero never advances pos), and one running past
        // the end would read beyond the buffer, so the walk stops there.
        if (len < 2 || pos + len > c.size()) {
            ADD_FAILURE() << "descriptor at " << pos << " runs past wTotalLength";
            break;
        }
        const uint8_t* d = &c[pos];
        switch (d[1]) {
            case usb::kDescriptorInterface: {
                EXPECT_EQ(len, 9);
                // The key is (bInterfaceNumber, bAlternateSetting); a repeat would silently
                // overwrite the earlier alternate.
                auto key = std::make_pair(d[2], d[3]);
                EXPECT_EQ(p.alternates.count(key), 0u) << "interface/alternate repeated";
                alt = &p.alternates[key];
                alt->declaredEndpoints = d[4];
                alt->cls = d[5];
                alt->subclass = d[6];
                ep = nullptr;
                // The next interface descriptor ends the AC block, so its length is taken from the
                // header's offset up to here.
                if (inAc) p.acMeasured = pos - acStart;
                inAc = false;
                break;
            }
            case usb::kDescriptorEndpoint:
                EXPECT_EQ(len, 9) << "audio endpoints use the 9-byte form";
                EXPECT_NE(alt, nullptr);
                if (alt == nullptr) break;
                // The aggregate order is address d[2], attributes d[3], interval d[6], then
                // wMaxPacketSize from d[4..5].
                alt->endpoints.push_back({d[2], d[3], d[6], le16(d + 4)});
                ep = &alt->endpoints.back();
                EXPECT_EQ(d[7], 0) << "bRefresh";
                EXPECT_EQ(d[8], 0) << "bSynchAddress";
                break;
            case usb::kDescriptorClassEndpoint:
                EXPECT_EQ(len, 7);
                EXPECT_NE(ep, nullptr) << "class endpoint descriptor follows an endpoint";
                EXPECT_EQ(d[2], descriptor::kEpGeneral);
                if (ep != nullptr) {
                    ep->hasClassDescriptor = true;
                    ep->classAttributes = d[3];
                }
                break;
            case usb::kDescriptorClassInterface: {
                EXPECT_NE(alt, nullptr);
                if (alt == nullptr) break;
                // The current alternate's subclass decides the meaning of a class-specific
                // interface descriptor: AudioControl units and terminals, or otherwise streaming
                // general/format descriptors.
                if (alt->subclass == descriptor::kAudioControlSubclass) {
                    Entity e;
                    e.subtype = d[2];
                    // The header's bLength is 8 plus bInCollection, so two streaming interfaces
                    // give 10; it breaks out before the entity insert, so the header is never
                    // stored as an entity.
                    if (d[2] == descriptor::kAcHeader) {
                        EXPECT_EQ(len, 8 + d[7]);
                        EXPECT_EQ(le16(d + 3), 0x0100) << "bcdADC";
                        p.acTotal = le16(d + 5);
                        p.collection.assign(d + 8, d + 8 + d[7]);
                        acStart = pos;
                        inAc = true;
                        break;
                    }
                    EXPECT_TRUE(inAc) << "units follow the header";
                    EXPECT_EQ(p.entities.count(d[3]), 0u) << "entity id repeated";
                    if (d[2] == descriptor::kAcInputTerminal) {
                        EXPECT_EQ(len, 12);
                        e.terminalType = le16(d + 4);
                        e.channels = d[7];
                        // Stereo input terminals declare left and right front (0x0003); mono ones
                        // declare no spatial position.
                        EXPECT_EQ(le16(d + 8), e.channels == 2 ? 0x0003 : 0x0000) << "wChannelConfig";
                    } else if (d[2] == descriptor::kAcOutputTerminal) {
                        EXPECT_EQ(len, 9);
                        e.terminalType = le16(d + 4);
                        e.source = d[7];
                    } else if (d[2] == descriptor::kAcFeatureUnit) {
                        // With one-byte controls, len is 7 plus one byte for master and each
                        // channel: master plus two channels gives 10 bytes, and controls takes
                        // d[6..8], leaving out the final iFeature string index.
                        const uint8_t n = d[5];
                        EXPECT_EQ(n, 1) << "bControlSize";
                        EXPECT_EQ((len - 7) % n, 0);
                        e.source = d[4];
                        e.controls.assign(d + 6, d + len - 1);
                    } else {
                        ADD_FAILURE() << "unexpected control subtype " << int(d[2]);
                    }
                    p.entities[d[3]] = e;
                } else {
                    // AS general layout: bTerminalLink d[3], bDelay d[4], wFormatTag d[5..6].
                    if (d[2] == descriptor::kAsGeneral) {
                        EXPECT_EQ(len, 7);
                        alt->hasGeneral = true;
                        alt->terminalLink = d[3];
                        alt->formatTag = le16(d + 5);
                    } else if (d[2] == descriptor::kAsFormatType) {
                        EXPECT_EQ(d[3], descriptor::kFormatTypeI);
                        EXPECT_GE(d[7], 1) << "discrete rates";
                        EXPECT_EQ(len, 8 + 3 * d[7]);
                        alt->hasFormat = true;
                        alt->channels = d[4];
                        alt->subframe = d[5];
                        alt->bits = d[6];
                        for (int i = 0; i < d[7]; ++i) alt->rates.push_back(le24(d + 8 + 3 * i));
                    } else {
                        ADD_FAILURE() << "unexpected streaming subtype " << int(d[2]);
                    }
                }
                break;
            }
            default:
                ADD_FAILURE() << "unexpected descriptor type " << int(d[1]) << " at " << pos;
        }
        pos += len;
    }
    // A configuration whose AC block is last has no following interface descriptor, so the block
    // is measured to the end.
    if (inAc) p.acMeasured = c.size() - acStart;
    return p;
}

// Runs each TEST_P once per model from allHeadsetModels, named by the model's key.
class EveryModel : public ::testing::TestWithParam<const HeadsetModel*> {};

TEST_P(EveryModel, DeviceDescriptorCarriesTheModelIdentity) {
    const HeadsetModel& m = *GetParam();
    FrameClock clock(FrameClock::Mode::Manual);
    SoftwareHeadset h(m, clock);
    // Request type 0x80 is a standard device-to-host request; wValue 0x0100 is descriptor type 1
    // (device), index 0, read as its full 18 bytes.
    const ControlResult r = control(h, 0x80, usb::kGetDescriptor, 0x0100, 0, 18);
    ASSERT_EQ(r.status, NtStatus::Success);
    ASSERT_EQ(r.data.size(), 18u);
    EXPECT_EQ(r.data[0], 18);
    EXPECT_EQ(r.data[1], usb::kDescriptorDevice);
    EXPECT_EQ(le16(&r.data[8]), m.vendorId);
    EXPECT_EQ(le16(&r.data[10]), m.productId);
    // EP0 max packet size sits at offset 7; vendor and product IDs are at 8 and 10.
    EXPECT_EQ(r.data[7], 64) << "bMaxPacketSize0";
    EXPECT_EQ(r.data[17], 1) << "one configuration";
}

TEST_P(EveryModel, ConfigurationIsValidAudioClassOne) {
    const HeadsetModel& m = *GetParam();
    FrameClock clock(FrameClock::Mode::Manual);
    SoftwareHeadset h(m, clock);
    // The host's two-step read: the 9-byte header, then wTotalLength.
    const ControlResult head = control(h, 0x80, usb::kGetDescriptor, 0x0200, 0, 9);
    ASSERT_EQ(head.status, NtStatus::Success);
    ASSERT_EQ(head.data.size(), 9u);
    const uint16_t total = le16(&head.data[2]);
    const ControlResult full = control(h, 0x80, usb::kGetDescriptor, 0x0200, 0, total);
    ASSERT_EQ(full.status, NtStatus::Success);
    ASSERT_EQ(full.data.size(), total);

    const Parsed p = walk(full.data);
    std::set<uint8_t> numbers;
    // Counts distinct interface numbers across alternates and checks that each alternate's parsed
    // endpoints match its bNumEndpoints.
    for (const auto& [key, alt] : p.alternates) {
        numbers.insert(key.first);
        EXPECT_EQ(alt.endpoints.size(), alt.declaredEndpoints);
    }
    EXPECT_EQ(p.numInterfaces, numbers.size());
    EXPECT_EQ(p.numInterfaces, m.interfaceCount);

    // A model without audio streaming exposes only a single vendor-specific interface 0 with no
    // endpoints, so the audio checks are skipped.
    if (!m.hasAudioStreaming()) {
        ASSERT_EQ(p.alternates.size(), 1u);
        const Alternate& only = p.alternates.begin()->second;
        EXPECT_EQ(p.alternates.begin()->first, std::make_pair(uint8_t{0}, uint8_t{0}));
        EXPECT_EQ(only.cls, descriptor::kVendorSpecificClass);
        EXPECT_TRUE(only.endpoints.empty());
        return;
    }

    // AudioControl: header covering the whole class-specific block, listing both streaming interfaces.
    const Alternate& ac = p.alternates.at({0, 0});
    EXPECT_EQ(ac.cls, descriptor::kAudioClass);
    EXPECT_EQ(ac.subclass, descriptor::kAudioControlSubclass);
    EXPECT_TRUE(ac.endpoints.empty());
    // The header's total must cover exactly the class-specific AC descriptors parsed after it.
    EXPECT_EQ(p.acTotal, p.acMeasured);
    EXPECT_EQ(p.collection, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(p.alternates.count({0, 1}), 0u);

    // Every unit's source exists; the feature unit is there exactly on models with a volume unit.
    for (const auto& [id, e] : p.entities) {
        // Input terminals have no source; every other entity's source ID must name a parsed
        // entity.
        if (e.subtype != descriptor::kAcInputTerminal) {
            EXPECT_EQ(p.entities.count(e.source), 1u) << int(id);
        }
    }
    // ID 2 is the feature unit's ID on models that have one, and unused otherwise.
    ASSERT_EQ(p.entities.count(2), m.hasVolumeUnit ? 1u : 0u);
    if (m.hasVolumeUnit) {
        const Entity& fu = p.entities.at(2);
        EXPECT_EQ(fu.subtype, descriptor::kAcFeatureUnit);
        // bmaControls is master then channels 1 and 2; 0x02 sets only the volume bit, leaving
        // master with no controls.
        EXPECT_EQ(fu.controls, (std::vector<uint8_t>{0x00, 0x02, 0x02})) << "volume on channels 1 and 2";
    }

    // Interface 1 is the headphone OUT stream on endpoint 0x01, always stereo, linked to a
    // USB-streaming input terminal; interface 2 is the microphone IN stream on 0x82, linked to a
    // USB-streaming output terminal.
    const struct {
        uint8_t number;
        uint8_t address;
        uint8_t channels;
        uint16_t maxPacket;
        uint16_t linkedTerminal;
        uint8_t linkedSubtype;
    } streams[] = {
        {1, 0x01, 2, m.outMaxPacketSize, descriptor::kTerminalUsbStreaming, descriptor::kAcInputTerminal},
        {2, 0x82, m.microphoneChannels, m.inMaxPacketSize, descriptor::kTerminalUsbStreaming,
         descriptor::kAcOutputTerminal},
    };
    // The descriptor's rates are compared as a sequence, so they must come in the model's order.
    const std::vector<uint32_t> modelRates(m.supportedRates().begin(), m.supportedRates().end());
    for (const auto& s : streams) {
        SCOPED_TRACE(int(s.number));
        const Alternate& zero = p.alternates.at({s.number, 0});
        EXPECT_EQ(zero.subclass, descriptor::kAudioStreamingSubclass);
        EXPECT_TRUE(zero.endpoints.empty()) << "alternate 0 takes no bandwidth";
        EXPECT_FALSE(zero.hasGeneral);
        const Alternate& one = p.alternates.at({s.number, 1});
        EXPECT_EQ(one.cls, descriptor::kAudioClass);
        EXPECT_EQ(one.subclass, descriptor::kAudioStreamingSubclass);
        ASSERT_TRUE(one.hasGeneral);
        ASSERT_TRUE(one.hasFormat);
        EXPECT_EQ(one.formatTag, descriptor::kFormatPcm);
        ASSERT_EQ(p.entities.count(one.terminalLink), 1u);
        EXPECT_EQ(p.entities.at(one.terminalLink).terminalType, s.linkedTerminal);
        EXPECT_EQ(p.entities.at(one.terminalLink).subtype, s.linkedSubtype);
        EXPECT_EQ(one.channels, s.channels);
        EXPECT_EQ(one.subframe, 2);
        EXPECT_EQ(one.bits, 16);
        EXPECT_EQ(one.rates, modelRates);
        ASSERT_EQ(one.endpoints.size(), 1u);
        const Endpoint& ep = one.endpoints[0];
        EXPECT_EQ(ep.address, s.address);
        // The low two bits of bmAttributes give the transfer type, and 1 is isochronous.
        EXPECT_EQ(ep.attributes & 0x03, 0x01) << "isochronous";
        EXPECT_EQ(ep.maxPacket, s.maxPacket);
        EXPECT_EQ(ep.interval, 1);
        EXPECT_TRUE(ep.hasClassDescriptor);
        EXPECT_EQ(ep.classAttributes & 0x01, 0x01) << "sampling frequency control";
        // The largest packet the fastest rate needs must fit.
        const uint32_t fastest = *std::max_element(modelRates.begin(), modelRates.end());
        // The worst packet holds ceil(rate/1000) frames of 2-byte samples: 44100 stereo needs 45 ×
        // 2 × 2 = 180 bytes, 96000 stereo 96 × 4 = 384.
        EXPECT_LE((fastest + 999) / 1000 * s.channels * 2, ep.maxPacket);
    }
    // The microphone input terminal has the microphone's channel count.
    EXPECT_EQ(p.entities.at(4).terminalType, descriptor::kTerminalMicrophone);
    EXPECT_EQ(p.entities.at(4).channels, m.microphoneChannels);
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn([] {
                             std::vector<const HeadsetModel*> v;
                             for (const HeadsetModel& m : allHeadsetModels()) v.push_back(&m);
                             return v;
                         }()),
                         [](const auto& info) { return std::string(info.param->key); });

// The key names and expected product, channel count and volume unit per model are listed
// explicitly, so adding a model doesn't change this table.
TEST(HeadsetModels, TheMakersModelsUseTheSharedIdsAndMicrophonesAreToldApartByPacketSize) {
    const struct {
        const char* key;
        uint16_t product;
        uint8_t channels;
        bool volume;
    } expected[] = {
        {"k1", protocol::kProductK1, 1, false},
        {"k2", protocol::kProductK2, 2, true},
        {"k2b", protocol::kProductK2b, 2, true},
        {"k2c", protocol::kProductK2c, 1, false},
        {"k3", protocol::kProductK3, 2, false},
        {"k4", protocol::kProductK4, 2, false},
    };
    for (const auto& e : expected) {
        const HeadsetModel& m = model(e.key);
        EXPECT_EQ(m.vendorId, protocol::kMakerVendorId) << e.key;
        EXPECT_EQ(m.productId, e.product) << e.key;
        EXPECT_EQ(m.microphoneChannels, e.channels) << e.key;
        EXPECT_EQ(m.hasVolumeUnit, e.volume) << e.key;
    }
    for (const HeadsetModel& m : allHeadsetModels()) {
        if (!m.hasAudioStreaming()) continue;
        // The driver's rule: a microphone endpoint of 96 bytes or less is mono.
        EXPECT_EQ(m.inMaxPacketSize <= 96, m.microphoneChannels == 1) << m.key;
        if (m.microphoneChannels == 1) {
            // At 96 kHz a mono packet carries 96 frames × 2 bytes = 192 bytes, more than a 96-byte
            // endpoint holds.
            EXPECT_FALSE(m.supportsRate(96000)) << m.key << ": 96 kHz needs 192 bytes";
        }
        if (m.supportsRate(96000)) {
            // 96 kHz needs 96 frames × 2 bytes × channels per packet.
            EXPECT_GE(m.inMaxPacketSize, 96 * 2 * m.microphoneChannels) << m.key;
        }
    }
    EXPECT_EQ(model("k1").inMaxPacketSize, 96);
    // "other" is outside the maker's vendor ID, "single" has one interface, and an unknown key
    // looks up to nullptr.
    EXPECT_NE(model("other").vendorId, protocol::kMakerVendorId);
    EXPECT_EQ(model("single").interfaceCount, 1);
    EXPECT_EQ(findHeadsetModel("k9"), nullptr);
}

TEST(HeadsetDescriptors, StringDescriptorsAreUtf16WithTheLanguageList) {
    ManualHeadset f("k2");
    // String index 0 is the language list: bLength 4, type 3, then LANGID 0x0409 in little-endian
    // order.
    const ControlResult langs = control(f.headset, 0x80, usb::kGetDescriptor, 0x0300, 0, 255);
    ASSERT_EQ(langs.status, NtStatus::Success);
    EXPECT_EQ(langs.data, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
    // String index 2 in language 0x0409 is compared against the model's product name.
    const ControlResult product = control(f.headset, 0x80, usb::kGetDescriptor, 0x0302, 0x0409, 255);
    ASSERT_EQ(product.status, NtStatus::Success);
    const std::string name = model("k2").product;
    // UTF-16LE gives 2 header bytes plus 2 per character; only the low byte of each unit is
    // compared, which covers names of single-byte characters.
    ASSERT_EQ(product.data.size(), 2 + 2 * name.size());
    EXPECT_EQ(product.data[0], product.data.size());
    for (size_t i = 0; i < name.size(); ++i) EXPECT_EQ(product.data[2 + 2 * i], name[i]);
    // String index 9 is not provided, so the request fails.
    EXPECT_EQ(control(f.headset, 0x80, usb::kGetDescriptor, 0x0309, 0x0409, 255).status, NtStatus::Unsuccessful);
}

} // namespace
} // namespace headset::softheadset::testing
