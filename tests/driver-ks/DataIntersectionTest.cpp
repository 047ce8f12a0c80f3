// Format negotiation of the streaming pins against the main filters' own
// ranges.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "core/ks/DataIntersection.h"
#include "core/ks/FilterDescriptor.h"
#include "protocol/WireBuffer.h"

using namespace headset;

namespace {

using namespace driver::ks;
using protocol::NtStatus;

// Returns the render pin's range of the main filter at that rate. Index 0 is the WAVEFORMATEX
// range and 1 the DirectSound range. The descriptor is dereferenced without a check, so the rate
// must be one for which mainFilterDescriptor returns a filter.
const AudioDataRange& renderRange(int32_t rate, size_t index = 0) {
    return mainFilterDescriptor(rate)->pins[kRenderPin].dataRanges[index];
}

// Overwrites one 32-bit field at a byte offset of a caller range. The writer is given the whole
// buffer size, so it is bounded by that size.
void putU32(std::vector<uint8_t>& b, size_t offset, uint32_t v) { protocol::WireWriter(b.data(), b.size()).u32(offset, v); }
// Writes a GUID in Windows memory order at the offset. Only the room left after the offset is
// passed, so writeTo can refuse a field that would run past the end.
void putGuid(std::vector<uint8_t>& b, size_t offset, const Guid& g) { g.writeTo(b.data() + offset, b.size() - offset); }

// Holds the result of one intersection. The output buffer is 128 bytes, 24 more than the 104-byte
// result, so a write past the reported size shows up in the spare bytes.
struct Outcome {
    NtStatus status;
    size_t needed;
    std::array<uint8_t, 128> output;
};

// Fills the output with 0xCD first, so any byte the intersection writes can be told apart from
// untouched ones. An outputSize of 0 passes a null buffer to model a size query. The default of
// 104 is exactly the size of one result.
Outcome intersect(const std::vector<uint8_t>& caller, const AudioDataRange& pin, size_t outputSize = 104) {
    Outcome o{};
    o.output.fill(0xCD);
    o.status = intersectAudioFormat(caller.data(), caller.size(), pin, outputSize ? o.output.data() : nullptr,
                                    outputSize, o.needed);
    return o;
}

// One table row: a caller range, the rate of the filter whose render pin it is offered to, which
// of that pin's ranges to use, and the expected status. On success it also holds the expected
// format.
struct MatchCase {
    const char* name;
    std::vector<uint8_t> caller;
    int32_t filterRate;
    size_t pinRange; // 0: WAVEFORMATEX specifier, 1: DirectSound specifier
    NtStatus status;
    AudioFormat format; // on success
};

// Takes the range by value and applies the edit to that copy. The base range stays intact, and a
// modified range can be written inline in a case table.
std::vector<uint8_t> edited(std::vector<uint8_t> b, const std::function<void(std::vector<uint8_t>&)>& edit) {
    edit(b);
    return b;
}

// Covers what the render pin accepts. Caller ranges that include stereo 16-bit at the filter's
// rate succeed and are narrowed to that format. Wider channel counts fold to 2, and anything that
// excludes the format gives NoMatch.
TEST(DataIntersection, MatchesOnlyStereo16BitAtTheFilterRate) {
    const MatchCase cases[] = {
        {"exact 48000", makeAudioRange(2, 16, 48000, 48000), 48000, 0, NtStatus::Success, {2, 16, 48000}},
        {"exact 44100", makeAudioRange(2, 16, 44100, 44100), 44100, 0, NtStatus::Success, {2, 16, 44100}},
        {"exact 96000", makeAudioRange(2, 16, 96000, 96000), 96000, 0, NtStatus::Success, {2, 16, 96000}},
        {"44100 offered to the 48000 filter", makeAudioRange(2, 16, 44100, 44100), 48000, 0, NtStatus::NoMatch, {}},
        {"96000 offered to the 48000 filter", makeAudioRange(2, 16, 96000, 96000), 48000, 0, NtStatus::NoMatch, {}},
        {"wide rate range picks the filter rate", makeAudioRange(2, 16, 8000, 192000), 48000, 0, NtStatus::Success, {2, 16, 48000}},
        {"mono", makeAudioRange(1, 16, 48000, 48000), 48000, 0, NtStatus::NoMatch, {}},
        {"24 bit", makeAudioRange(2, 24, 48000, 48000), 48000, 0, NtStatus::NoMatch, {}},
        {"8 bit", makeAudioRange(2, 8, 48000, 48000), 48000, 0, NtStatus::NoMatch, {}},
        {"8..32 bits picks 16",
         edited(makeAudioRange(2, 8, 48000, 48000), [](auto& b) { putU32(b, audiorange::kMaximumBitsPerSample, 32); }),
         48000,
         0,
         NtStatus::Success,
         {2, 16, 48000}},
        {"six channels fold to the pin's two", makeAudioRange(6, 16, 48000, 48000), 48000, 0, NtStatus::Success, {2, 16, 48000}},
        {"DirectSound range against DirectSound pin range",
         makeAudioRange(2, 16, 48000, 48000, kFormatSpecifierDSound),
         48000,
         1,
         NtStatus::Success,
         {2, 16, 48000}},
        {"DirectSound range against WAVEFORMATEX pin range",
         makeAudioRange(2, 16, 48000, 48000, kFormatSpecifierDSound),
         48000,
         0,
         NtStatus::NoMatch,
         {}},
        {"not audio",
         edited(makeAudioRange(2, 16, 48000, 48000), [](auto& b) { putGuid(b, dataformat::kMajorFormat, kNameFilter); }),
         48000,
         0,
         NtStatus::NoMatch,
         {}},
        {"analog, not PCM",
         edited(makeAudioRange(2, 16, 48000, 48000),
                [](auto& b) { putGuid(b, dataformat::kSubFormat, kFormatSubtypeAnalog); }),
         48000,
         0,
         NtStatus::NoMatch,
         {}},
        {"a bare 64-byte range of another kind",
         edited(makeAudioRange(2, 16, 48000, 48000),
                [](auto& b) {
                    // Cuts the range to the bare 64-byte header and gives it a consistent
                    // FormatSize and an analog subformat. A well-formed range that is not PCM must
                    // be a NoMatch. Compare the 64-byte PCM range in the next test, which is an
                    // InvalidParameter because it lacks its limits.
                    b.resize(64);
                    putU32(b, dataformat::kFormatSize, 64);
                    putGuid(b, dataformat::kSubFormat, kFormatSubtypeAnalog);
                }),
         48000,
         0,
         NtStatus::NoMatch,
         {}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // pinRange selects the pin's WAVEFORMATEX (0) or DirectSound (1) range. The default output
        // size of 104 is used.
        const Outcome o = intersect(c.caller, renderRange(c.filterRate, c.pinRange));
        EXPECT_EQ(o.status, c.status);
        if (c.status == NtStatus::Success) {
            // 104 bytes is the 64-byte header plus a 40-byte WAVEFORMATEXTENSIBLE: 18 bytes of
            // WAVEFORMATEX and 22 extra.
            EXPECT_EQ(o.needed, 104u);
            AudioFormat f;
            // The result must read back as a valid format, not only report success. The parse is
            // limited to the reported size.
            ASSERT_TRUE(parseAudioFormat(o.output.data(), o.needed, f));
            EXPECT_EQ(f, c.format);
        } else {
            // On any failure nothing is reported as needed and the 0xCD fill is left in place.
            EXPECT_EQ(o.needed, 0u);
            EXPECT_EQ(o.output[0], 0xCD) << "output written on failure";
        }
    }
}

TEST(DataIntersection, MalformedCallerRangesAreInvalidParameters) {
    // An 84-byte caller range: the 64-byte header plus five 32-bit limits (maximum channels, bit
    // range and rate range).
    const auto good = makeAudioRange(2, 16, 48000, 48000);
    // Each case breaks one rule of the caller's range: 63 bytes is one short of the header, 85 is
    // one past the 84-byte buffer, and 63 is under the header. The other cases cover a PCM range
    // whose size leaves no room for its limits, and minimum values above their maximums.
    const MatchCase cases[] = {
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 63), 48000, 0, NtStatus::InvalidParameter, {}},
        {"FormatSize past the buffer", edited(good, [](auto& b) { putU32(b, dataformat::kFormatSize, 85); }), 48000, 0, NtStatus::InvalidParameter, {}},
        {"FormatSize under the header", edited(good, [](auto& b) { putU32(b, dataformat::kFormatSize, 63); }), 48000, 0, NtStatus::InvalidParameter, {}},
        {"PCM range without its limits", edited(good, [](auto& b) { putU32(b, dataformat::kFormatSize, 64); }), 48000, 0, NtStatus::InvalidParameter, {}},
        {"PCM range cut after the header",
         edited(good,
                [](auto& b) {
                    // The buffer and FormatSize are both cut to 80, so the sizes agree and only
                    // the 4 missing bytes of limits make the range invalid.
                    b.resize(80);
                    putU32(b, dataformat::kFormatSize, 80);
                }),
         48000,
         0,
         NtStatus::InvalidParameter,
         {}},
        {"rate minimum above maximum", makeAudioRange(2, 16, 48001, 48000), 48000, 0, NtStatus::InvalidParameter, {}},
        {"bits minimum above maximum",
         edited(good, [](auto& b) { putU32(b, audiorange::kMinimumBitsPerSample, 24); }),
         48000,
         0,
         NtStatus::InvalidParameter,
         {}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Malformed input is rejected against the WAVEFORMATEX range, which would match the
        // unbroken range.
        const Outcome o = intersect(c.caller, renderRange(c.filterRate));
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.needed, 0u);
        EXPECT_EQ(o.output[0], 0xCD);
    }
    // needed starts at a non-zero value to show the function clears it even when it rejects the
    // input.
    size_t needed = 7;
    uint8_t out[104];
    // A null caller pointer with a non-zero length must be rejected rather than read.
    EXPECT_EQ(intersectAudioFormat(nullptr, 84, renderRange(48000), out, sizeof out, needed),
              NtStatus::InvalidParameter);
    EXPECT_EQ(needed, 0u);
}

TEST(DataIntersection, BridgeRangeMatchesNothing) {
    // The speaker bridge's only range is the analog one.
    const AudioDataRange& analog = mainFilterDescriptor(48000)->pins[kSpeakerBridgePin].dataRanges[0];
    // The analog range matches nothing, not even a stereo 16-bit caller at the filter's rate.
    EXPECT_EQ(intersect(makeAudioRange(2, 16, 48000, 48000), analog).status, NtStatus::NoMatch);
}

TEST(DataIntersection, ReportsTheSizeBeforeWriting) {
    const auto caller = makeAudioRange(2, 16, 48000, 48000);
    // Size 0 sends a null buffer. That is a size query: BufferOverflow with the full 104 reported.
    Outcome o = intersect(caller, renderRange(48000), 0);
    EXPECT_EQ(o.status, NtStatus::BufferOverflow);
    EXPECT_EQ(o.needed, 104u);

    // A buffer one byte short gets BufferTooSmall, still reports 104 and is not written at all.
    o = intersect(caller, renderRange(48000), 103);
    EXPECT_EQ(o.status, NtStatus::BufferTooSmall);
    EXPECT_EQ(o.needed, 104u);
    EXPECT_EQ(o.output[0], 0xCD);

    // A larger buffer succeeds and reports 104. The loop below checks that the 24 spare bytes keep
    // the fill.
    o = intersect(caller, renderRange(48000), 128);
    EXPECT_EQ(o.status, NtStatus::Success);
    EXPECT_EQ(o.needed, 104u);
    for (size_t i = 104; i < 128; ++i) EXPECT_EQ(o.output[i], 0xCD) << "byte " << i << " past the result";
}

TEST(DataIntersection, ResultFieldByField) {
    // Six channels and a rate range of 8000 to 96000 against the 96000 filter. The result must
    // narrow both to the pin's stereo at 96000.
    auto caller = makeAudioRange(6, 16, 8000, 96000);
    // Bit 0x2 announces an attribute list. The result keeps only bit 0x1 (see below) because the
    // intersection writes no list.
    putU32(caller, dataformat::kFlags, 0x1 | 0x2); // an attribute list announced after the range
    // The sample size and reserved field get distinct values, to show they are carried into the
    // result unchanged.
    putU32(caller, dataformat::kSampleSize, 4);
    putU32(caller, dataformat::kReserved, 0x11223344);
    const Outcome o = intersect(caller, renderRange(96000));
    ASSERT_EQ(o.status, NtStatus::Success);
    protocol::WireReader r(o.output.data(), 104);
    // The readers start from zero, so a failed read shows as 0 rather than stale data. The GUID
    // reader gets only the bytes left after its offset.
    auto u32 = [&](size_t off) { uint32_t v = 0; r.u32(off, v); return v; };
    auto u16 = [&](size_t off) { uint16_t v = 0; r.u16(off, v); return v; };
    auto guid = [&](size_t off) { Guid g; Guid::readFrom(o.output.data() + off, 104 - off, g); return g; };

    // The caller's header, with the size of the result and no attribute list.
    EXPECT_EQ(u32(dataformat::kFormatSize), 104u);
    EXPECT_EQ(u32(dataformat::kFlags), 0x1u);
    EXPECT_EQ(u32(dataformat::kSampleSize), 4u);
    EXPECT_EQ(u32(dataformat::kReserved), 0x11223344u);
    EXPECT_EQ(guid(dataformat::kMajorFormat), kFormatTypeAudio);
    EXPECT_EQ(guid(dataformat::kSubFormat), kFormatSubtypePcm);
    EXPECT_EQ(guid(dataformat::kSpecifier), kFormatSpecifierWaveFormatEx);
    // WAVEFORMATEXTENSIBLE.
    EXPECT_EQ(u16(waveformat::kFormatTag), 0xFFFE);
    EXPECT_EQ(u16(waveformat::kChannels), 2);
    EXPECT_EQ(u32(waveformat::kSamplesPerSec), 96000u);
    // 96000 frames per second times the 4-byte block gives 384000.
    EXPECT_EQ(u32(waveformat::kAvgBytesPerSec), 384000u);
    // 2 channels times 16 bits divided by 8 gives 4 bytes per frame.
    EXPECT_EQ(u16(waveformat::kBlockAlign), 4);
    EXPECT_EQ(u16(waveformat::kBitsPerSample), 16);
    EXPECT_EQ(u16(waveformat::kExtraSize), 22);
    EXPECT_EQ(u16(waveformat::kValidBitsPerSample), 16);
    // Mask 3 sets the front-left and front-right speaker bits, matching the two channels.
    EXPECT_EQ(u32(waveformat::kChannelMask), 3u);
    EXPECT_EQ(guid(waveformat::kSubFormat), kFormatSubtypePcm);
}

TEST(DataIntersection, PinTriesEachOfItsRanges) {
    // The capture pin has a WAVEFORMATEX range and a DirectSound range, in that order.
    const PinDescriptor& capture = mainFilterDescriptor(44100)->pins[kCapturePin];
    std::array<uint8_t, 104> out{};
    size_t needed = 0;
    // intersectWithPin must try each of the pin's ranges in turn. The DirectSound caller fails
    // against range 0 and must still match range 1. The result carries the specifier of the range
    // that matched.
    for (const Guid& specifier : {kFormatSpecifierWaveFormatEx, kFormatSpecifierDSound}) {
        const auto caller = makeAudioRange(2, 16, 44100, 44100, specifier);
        ASSERT_EQ(intersectWithPin(capture, caller.data(), caller.size(), out.data(), out.size(), needed),
                  NtStatus::Success);
        Guid resultSpecifier;
        Guid::readFrom(out.data() + dataformat::kSpecifier, 16, resultSpecifier);
        EXPECT_EQ(resultSpecifier, specifier);
    }
    const auto caller = makeAudioRange(2, 16, 44100, 44100);
    // The size query behaves as it does for a single range: BufferOverflow and 104 needed.
    EXPECT_EQ(intersectWithPin(capture, caller.data(), caller.size(), nullptr, 0, needed), NtStatus::BufferOverflow);
    EXPECT_EQ(needed, 104u);
    const auto mono = makeAudioRange(1, 16, 44100, 44100);
    EXPECT_EQ(intersectWithPin(capture, mono.data(), mono.size(), out.data(), out.size(), needed), NtStatus::NoMatch);
    // A length of 40 is shorter than the 64-byte header. That gives InvalidParameter, not NoMatch,
    // although the pin has matching ranges.
    EXPECT_EQ(intersectWithPin(capture, caller.data(), 40, out.data(), out.size(), needed),
              NtStatus::InvalidParameter);
    // The bridge pin's single analog range gives NoMatch.
    const PinDescriptor& bridge = mainFilterDescriptor(44100)->pins[kMicrophoneBridgePin];
    EXPECT_EQ(intersectWithPin(bridge, caller.data(), caller.size(), out.data(), out.size(), needed),
              NtStatus::NoMatch);
}

TEST(PinFormat, OnlyTheFilterFormatCreatesAPin) {
    // Formats as an intersection at each rate would produce them.
    auto formatAt = [](uint32_t channels, uint32_t bits, uint32_t rate, const Guid& specifier) {
        std::vector<uint8_t> f(104);
        size_t needed = 0;
        // 84 is the full length of the caller range built here.
        EXPECT_EQ(intersectAudioFormat(makeAudioRange(2, 16, 48000, 48000, specifier).data(), 84,
                                       pcmRange(specifier, 2, 16, 48000), f.data(), f.size(), needed),
                  NtStatus::Success);
        protocol::WireWriter w(f.data(), f.size());
        w.u16(waveformat::kChannels, static_cast<uint16_t>(channels));
        w.u16(waveformat::kBitsPerSample, static_cast<uint16_t>(bits));
        w.u16(waveformat::kValidBitsPerSample, static_cast<uint16_t>(bits));
        w.u16(waveformat::kBlockAlign, static_cast<uint16_t>(channels * bits / 8));
        w.u32(waveformat::kSamplesPerSec, rate);
        return f;
    };
    const PinDescriptor& render = mainFilterDescriptor(48000)->pins[kRenderPin];
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
        NtStatus status;
    };
    const Case cases[] = {
        {"stereo 16 bit 48000", formatAt(2, 16, 48000, kFormatSpecifierWaveFormatEx), NtStatus::Success},
        {"DirectSound specifier", formatAt(2, 16, 48000, kFormatSpecifierDSound), NtStatus::Success},
        {"44100", formatAt(2, 16, 44100, kFormatSpecifierWaveFormatEx), NtStatus::NoMatch},
        {"mono", formatAt(1, 16, 48000, kFormatSpecifierWaveFormatEx), NtStatus::NoMatch},
        {"24 bit", formatAt(2, 24, 48000, kFormatSpecifierWaveFormatEx), NtStatus::NoMatch},
        {"no specifier", formatAt(2, 16, 48000, kFormatSpecifierNone), NtStatus::NoMatch},
        {"cut short", std::vector<uint8_t>(50), NtStatus::InvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFormat f;
        // checkPinFormat validates an already-built format against the pin's ranges. It fills f
        // only as far as the success case checks it.
        EXPECT_EQ(checkPinFormat(render, c.format.data(), c.format.size(), f), c.status);
        if (c.status == NtStatus::Success) {
            EXPECT_EQ(f, (AudioFormat{2, 16, 48000}));
        }
    }
}

TEST(AudioFormatParser, RejectsWhatIsNotAPcmFormat) {
    // The starting point is a genuine intersection result, so each bad case below differs from a
    // parsable format by a single edit.
    auto good = std::vector<uint8_t>(104);
    size_t needed = 0;
    ASSERT_EQ(intersectAudioFormat(makeAudioRange(2, 16, 48000, 48000).data(), 84, renderRange(48000), good.data(),
                                   good.size(), needed),
              NtStatus::Success);
    AudioFormat f;
    ASSERT_TRUE(parseAudioFormat(good.data(), good.size(), f));

    // A plain PCM WAVEFORMATEX (82 bytes) is a format too.
    auto plain = edited(good, [](auto& b) {
        b.resize(82);
        putU32(b, dataformat::kFormatSize, 82);
        protocol::WireWriter(b.data(), b.size()).u16(waveformat::kFormatTag, 1);
        protocol::WireWriter(b.data(), b.size()).u16(waveformat::kExtraSize, 0);
    });
    ASSERT_TRUE(parseAudioFormat(plain.data(), plain.size(), f));
    EXPECT_EQ(f, (AudioFormat{2, 16, 48000}));

    // Each entry breaks one rule. There is a buffer one byte short, a FormatSize one past the
    // buffer, and the extensible tag in only 82 bytes. Other entries use a non-audio major format,
    // a subformat that is not PCM, a block alignment of 6 where 2 * 16 / 8 = 4, and zero channels.
    const std::pair<const char*, std::vector<uint8_t>> bad[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 103)},
        {"FormatSize past the buffer", edited(good, [](auto& b) { putU32(b, dataformat::kFormatSize, 105); })},
        {"extensible without its extension",
         edited(good, [](auto& b) { putU32(b, dataformat::kFormatSize, 82); b.resize(82); })},
        {"not audio", edited(good, [](auto& b) { putGuid(b, dataformat::kMajorFormat, kNameFilter); })},
        {"extensible float", edited(good, [](auto& b) {
             Guid floatFormat = kFormatSubtypePcm;
             // Changing only the first field gives a subformat GUID that keeps the PCM tail but is
             // no longer PCM.
             floatFormat.data1 = 3;
             putGuid(b, waveformat::kSubFormat, floatFormat);
         })},
        {"block align inconsistent", edited(good, [](auto& b) { protocol::WireWriter(b.data(), b.size()).u16(waveformat::kBlockAlign, 6); })},
        {"no channels", edited(good, [](auto& b) { protocol::WireWriter(b.data(), b.size()).u16(waveformat::kChannels, 0); })},
    };
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        // Starts from values no parse could yield, to show a failed parse leaves the output format
        // as it was.
        AudioFormat untouched{9, 9, 9};
        EXPECT_FALSE(parseAudioFormat(bytes.data(), bytes.size(), untouched));
        EXPECT_EQ(untouched, (AudioFormat{9, 9, 9}));
    }
}

} // namespace
