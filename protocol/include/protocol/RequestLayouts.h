/*
 * Builds the byte images that callers send on the control path and decodes the fixed-word
 * responses that come back. Each builder zero-fills a buffer of at least the layout's minimum
 * size, then writes fields through WireWriter, either by 32-bit word index or by byte offset.
 * Every decoder first checks that the reader holds the whole response; on short input it returns
 * false and leaves every field as it was. makeSet, makeGet, makeSetMatrix and makeRawControl are
 * thin layers over makeControlRequest and makeChannelCommand.
 */
#pragma once
// Request builders and response decoders for the control path. The driver
// parses with WireReader directly; these are for callers (the application,
// the command-line client, tests) so that every caller writes the same bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "protocol/ControlCodes.h"
#include "protocol/RoutingMatrix.h"
#include "protocol/WireBuffer.h"

namespace headset::protocol {

// GET_DEVICE_STATE response, 9 words.
struct DeviceState {
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    uint32_t sampleRate = 0;
    uint32_t usbBuffer = 0;
    uint32_t asioBuffer = 0;
    uint32_t stopped = 0;
    uint32_t linkState = 0; // 0 closed, 1 open, 2 open and running

    static constexpr size_t kWords = 9;
    // Decoding reads only after the reader proves it holds all nine words (36 bytes), so a short
    // response changes nothing.
    bool decode(const WireReader& r) {
        if (!r.has(0, 4 * kWords)) return false;
        vendorId = r.wordOr(0, 0);
        productId = r.wordOr(1, 0);
        // Words 2 and 8 are skipped here, and encode writes 0 in their place, so a
        // decode-then-encode round trip clears them.
        sampleRate = r.wordOr(3, 0);
        usbBuffer = r.wordOr(4, 0);
        asioBuffer = r.wordOr(5, 0);
        stopped = r.wordOr(6, 0);
        linkState = r.wordOr(7, 0);
        return true;
    }
    bool encode(WireWriter& w) const {
        if (!w.has(0, 4 * kWords)) return false;
        const uint32_t v[kWords] = {vendorId, productId, 0, sampleRate, usbBuffer, asioBuffer, stopped, linkState, 0};
        for (size_t i = 0; i < kWords; ++i) w.word(i, v[i]);
        return true;
    }
};

// GET_MIXER_STATE response, 14 words, in this order.
struct MixerState {
    static constexpr size_t kWords = 14;
    // The enumerators index `words` and kNames in the same order, so adding a word means changing
    // both and kWords together.
    enum Word : size_t {
        SwitchMonitor,
        SwitchDodge,
        Play12Vol,
        Play34Vol,
        PlayMainVol,
        RecMainVol,
        Rec12Vol,
        SwitchProcessMusic,
        SwitchCloseMic,
        SwitchCloseMusic,
        SwitchCloseLive,
        SwitchCloseInrec,
        SwitchMic6DB,
        SwitchLrReverse,
    };
    static constexpr std::array<const char*, kWords> kNames = {
        "switchMonitor",
        "switchDodge",
        "play12vol",
        "play34vol",
        "playmainvol",
        "recmainvol",
        "rec12vol",
        "switchProcessMusic",
        "switchCloseMic",
        "switchCloseMusic",
        "switchCloseLive",
        "switchCloseInrec",
        "switchMic6DB",
        "switchLrReverse",
    };
    std::array<uint32_t, kWords> words{};

    // Takes the enum rather than a raw index, so callers read a named word such as
    // words[Play12Vol] without counting positions.
    uint32_t operator[](Word w) const { return words[w]; }
    bool decode(const WireReader& r) {
        if (!r.has(0, 4 * kWords)) return false;
        for (size_t i = 0; i < kWords; ++i) words[i] = r.wordOr(i, 0);
        return true;
    }
    bool encode(WireWriter& w) const {
        if (!w.has(0, 4 * kWords)) return false;
        for (size_t i = 0; i < kWords; ++i) w.word(i, words[i]);
        return true;
    }
};

// LINK_OPEN response.
struct LinkOpenResponse {
    uint32_t token = 0;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
    uint32_t asioBuffer = 0;
    bool decode(const WireReader& r) {
        // A response shorter than kLinkOpenMinOutput is refused whole, and the token keeps its
        // previous value.
        if (!r.has(0, kLinkOpenMinOutput)) return false;
        token = r.wordOr(0, 0);
        sampleRate = r.wordOr(1, 0);
        bitsPerSample = r.wordOr(2, 0);
        channels = r.wordOr(3, 0);
        asioBuffer = r.wordOr(4, 0);
        return true;
    }
};

using RequestBytes = std::vector<uint8_t>;

// A CONTROL_SET or CONTROL_GET request in the application's 128-byte form.
inline RequestBytes makeControlRequest(ControlFamily family, uint32_t subCommand, uint32_t arg2 = 0, uint32_t arg3 = 0) {
    // The rest of the 128 bytes stays zero after the four words; the arguments default to 0 when a
    // command takes none.
    RequestBytes b(kApplicationRequestBytes, 0);
    WireWriter w(b.data(), b.size());
    w.word(0, static_cast<uint32_t>(family));
    w.word(1, subCommand);
    w.word(2, arg2);
    w.word(3, arg3);
    return b;
}
inline RequestBytes makeSet(SetCommand c, uint32_t arg2 = 0, uint32_t arg3 = 0) {
    return makeControlRequest(ControlFamily::CONTROL_SET, static_cast<uint32_t>(c), arg2, arg3);
}
inline RequestBytes makeGet(GetCommand c) {
    return makeControlRequest(ControlFamily::CONTROL_GET, static_cast<uint32_t>(c));
}

// IOCTL_ASIO_LINK requests. The event handle of LINK_OPEN is 64 bits at byte 8.
inline RequestBytes makeLinkOpen(uint64_t eventHandle) {
    // No token exists before the link is opened, so word 1 stays zero, and the 64-bit handle fills
    // words 2 and 3.
    RequestBytes b(kLinkMinInput, 0);
    WireWriter w(b.data(), b.size());
    w.word(0, static_cast<uint32_t>(LinkCommand::LINK_OPEN));
    w.u64(8, eventHandle);
    return b;
}
inline RequestBytes makeLinkCommand(LinkCommand c, uint32_t token) {
    RequestBytes b(kLinkMinInput, 0);
    WireWriter w(b.data(), b.size());
    w.word(0, static_cast<uint32_t>(c));
    w.word(1, token);
    return b;
}
inline RequestBytes makeLinkWrite(uint32_t token, const uint8_t* frames, uint32_t byteCount) {
    // The frames follow a fixed header, but the buffer never shrinks below kLinkMinInput; even a
    // write of 0 bytes sends a full minimum-size request. `frames` must hold byteCount bytes.
    RequestBytes b(std::max<size_t>(kLinkMinInput, kLinkWriteHeaderBytes + byteCount), 0);
    WireWriter w(b.data(), b.size());
    w.word(0, static_cast<uint32_t>(LinkCommand::LINK_WRITE));
    w.word(1, token);
    w.word(2, byteCount);
    w.bytes(kLinkWriteHeaderBytes, frames, byteCount);
    return b;
}

// IOCTL_DEVICE_CHANNEL requests.
inline RequestBytes makeChannelCommand(ChannelCommand c, size_t size = kChannelMinInput) {
    // A requested size below kChannelMinInput is raised to it; a larger size keeps the extra
    // zeroed room for command data.
    RequestBytes b(std::max(size, kChannelMinInput), 0);
    WireWriter w(b.data(), b.size());
    w.word(0, static_cast<uint32_t>(c));
    return b;
}
inline RequestBytes makeSetMatrix(const RoutingMatrix& m) {
    RequestBytes b = makeChannelCommand(ChannelCommand::CHANNEL_SET_MATRIX, kChannelSetMatrixMinInput);
    WireWriter w(b.data(), b.size());
    // The matrix starts at byte 4, right after the command word at word 0.
    m.encode(w, 4);
    return b;
}

struct RawControlTransfer {
    uint8_t function = 0; // UsbRequestFunction
    uint8_t request = 0;  // bRequest
    uint16_t value = 0;
    uint16_t index = 0;
    // With `length` at 0 there is no data stage; the host-to-device bytes in `data` matter only up
    // to `length`.
    uint32_t length = 0; // 0 = no data stage, at most 64
    bool deviceToHost = false;
    std::array<uint8_t, raw_control::kMaxLength> data{}; // host-to-device data stage
};
inline RequestBytes makeRawControl(const RawControlTransfer& t) {
    RequestBytes b = makeChannelCommand(ChannelCommand::CHANNEL_RAW_CONTROL, raw_control::kApplicationBufferBytes);
    WireWriter w(b.data(), b.size());
    w.u8(raw_control::kFunction, t.function);
    w.u8(raw_control::kRequest, t.request);
    w.u16(raw_control::kValue, t.value);
    w.u16(raw_control::kIndex, t.index);
    w.u32(raw_control::kLength, t.length);
    w.u8(raw_control::kDirection, t.deviceToHost ? 1 : 0);
    // The whole kMaxLength array is copied whatever `length` says, so unused bytes go out as
    // whatever `data` holds, which is zero unless set.
    w.bytes(raw_control::kData, t.data.data(), t.data.size());
    return b;
}

} // namespace headset::protocol
