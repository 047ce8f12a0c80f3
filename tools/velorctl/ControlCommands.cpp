// velorctl commands on the control path: queries, settings, raw transfers,
// the routing matrix, and the host's plug-and-play test control.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Commands.h"
#include "discovery/DeviceFolders.h"
#include "protocol/ControlCodes.h"
#include "protocol/PinWire.h"
#include "protocol/RequestLayouts.h"
#include "protocol/RoutingMatrix.h"

namespace headset::velorctl {

using protocol::NtStatus;
using protocol::SetCommand;

namespace {

// Looks the name up in the command table. A name absent from it aborts the program, so every
// caller's literal must match a table entry.
const Command& commandNamed(const char* name) {
    for (const Command& c : commands())
        if (std::strcmp(c.name, name) == 0) return c;
    std::abort();
}

// One IOCTL_CONTROL request in the application's 128-byte form; false (and
// the exit code in `exit`) when it could not be sent or was refused.
bool control(Session& s, const std::vector<uint8_t>& request, Completion& reply, int& exit) {
    // A fresh client is opened for each request. An open failure and a missing answer both give
    // kNoDevice. A status the driver refuses goes through refused(). Only success returns true
    // with the reply filled.
    HostClient client;
    if (!s.openControl(client)) {
        exit = kNoDevice;
        return false;
    }
    if (!client.deviceControl(protocol::IOCTL_CONTROL, request, protocol::kApplicationRequestBytes, reply)) {
        std::fprintf(stderr, "velorctl: the host did not answer\n");
        exit = kNoDevice;
        return false;
    }
    if (!protocol::isSuccess(reply.status)) {
        exit = refused("request", static_cast<unsigned>(reply.status));
        return false;
    }
    return true;
}

// Where a setting shows after the driver took it: a word of
// GET_DEVICE_STATE or of GET_MIXER_STATE. The driver answers every SET with
// success and ignores a value it does not accept, so reading the word back
// is the only way to know the setting holds.
enum class ReadBack { None,
                      // Rate, AsioBuffer, UsbBuffer and Stopped read GET_DEVICE_STATE; Mixer reads
                      // the GET_MIXER_STATE word named by the entry; None skips the check.
                      Rate,
                      AsioBuffer,
                      UsbBuffer,
                      Stopped,
                      Mixer };

// mixerWord matters only for Mixer entries; the others keep the default. An entry without a value
// sends 0.
struct SetName {
    const char* name;
    SetCommand command;
    bool takesValue;
    ReadBack readBack;
    protocol::MixerState::Word mixerWord = protocol::MixerState::SwitchMonitor;
};

// runSet scans the whole table without stopping, so of two entries with one name the later would
// win.
constexpr SetName kSetNames[] = {
    {"rate", SetCommand::SET_SAMPLE_RATE, true, ReadBack::Rate},
    {"asiobuf", SetCommand::SET_ASIO_BUFFER, true, ReadBack::AsioBuffer},
    {"usbbuf", SetCommand::SET_USB_BUFFER, true, ReadBack::UsbBuffer},
    {"stop", SetCommand::STOP_STREAMING, false, ReadBack::Stopped},
    // Closing the link leaves no value behind: a watching application may
    // open a new one at once.
    {"reset-link", SetCommand::RESET_LINK, false, ReadBack::None},
    // The driver keeps no spare flag (the command is accepted and has no effect).
    {"spare", SetCommand::SET_SPARE_FLAG, true, ReadBack::None},
    {"monitor", SetCommand::SET_MONITOR, true, ReadBack::Mixer, protocol::MixerState::SwitchMonitor},
    {"dodge", SetCommand::SET_DODGE, true, ReadBack::Mixer, protocol::MixerState::SwitchDodge},
    {"process-music", SetCommand::SET_PROCESS_MUSIC, true, ReadBack::Mixer, protocol::MixerState::SwitchProcessMusic},
    {"close-mic", SetCommand::SET_CLOSE_MIC, true, ReadBack::Mixer, protocol::MixerState::SwitchCloseMic},
    {"close-music", SetCommand::SET_CLOSE_MUSIC, true, ReadBack::Mixer, protocol::MixerState::SwitchCloseMusic},
    {"close-live", SetCommand::SET_CLOSE_LIVE, true, ReadBack::Mixer, protocol::MixerState::SwitchCloseLive},
    {"close-inrec", SetCommand::SET_CLOSE_INREC, true, ReadBack::Mixer, protocol::MixerState::SwitchCloseInrec},
    {"mic-6db", SetCommand::SET_MIC_6DB, true, ReadBack::Mixer, protocol::MixerState::SwitchMic6DB},
    {"lr-reverse", SetCommand::SET_LR_REVERSE, true, ReadBack::Mixer, protocol::MixerState::SwitchLrReverse},
};

struct VolumeName {
    const char* name;
    uint32_t selector;
    protocol::MixerState::Word mixerWord;
};
// The selector sent is the position plus one. runSet looks up kVolumeNames[selector - 1], so the
// order here must follow the selectors 1..5.
constexpr VolumeName kVolumeNames[] = {
    {"play12", 1, protocol::MixerState::Play12Vol},
    {"play34", 2, protocol::MixerState::Play34Vol},
    {"playmain", 3, protocol::MixerState::PlayMainVol},
    {"recmain", 4, protocol::MixerState::RecMainVol},
    {"rec12", 5, protocol::MixerState::Rec12Vol},
};

// The value the setting has now, read as the application reads it.
bool readBack(Session& s, ReadBack what, protocol::MixerState::Word word, uint32_t& value, int& exit) {
    // A decode failure returns false with exit left untouched, which runSet turns into
    // kDriverSaidNo. A failed request sets exit through control().
    Completion reply;
    if (what == ReadBack::Mixer) {
        if (!control(s, protocol::makeGet(protocol::GetCommand::GET_MIXER_STATE), reply, exit)) return false;
        protocol::MixerState m;
        if (!m.decode(protocol::WireReader(reply.output.data(), reply.output.size()))) return false;
        value = m[word];
        return true;
    }
    if (!control(s, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE), reply, exit)) return false;
    protocol::DeviceState st;
    if (!st.decode(protocol::WireReader(reply.output.data(), reply.output.size()))) return false;
    switch (what) {
        case ReadBack::Rate: value = st.sampleRate; break;
        case ReadBack::AsioBuffer: value = st.asioBuffer; break;
        case ReadBack::UsbBuffer: value = st.usbBuffer; break;
        case ReadBack::Stopped: value = st.stopped; break;
        default: return false;
    }
    return true;
}

} // namespace

bool parseU32(const std::string& text, uint32_t& out) {
    // Base 0 takes decimal, 0x hex and, as strtoll does, a leading 0 as octal. Trailing
    // characters, an empty text and anything outside INT32_MIN..UINT32_MAX are rejected. "-1"
    // comes out as 0xFFFFFFFF.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno || !end || *end || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

int usageError(const Command& command, const char* problem) {
    // Prints the problem and the command's usage line to stderr, and returns kUsage for the caller
    // to pass on.
    std::fprintf(stderr, "velorctl %s: %s\nusage: velorctl %s %s\n", command.name, problem, command.name,
                 command.usage);
    return kUsage;
}

int runDevices(Session& s, const Args& a) {
    if (!a.empty()) return usageError(commandNamed("devices"), "takes no arguments");
    // Lists what is published under the session's runtime folder; finding no device there gives
    // kNoDevice rather than an empty listing.
    auto devices = discovery::driverDevices(s.runtimeDir());
    if (devices.empty()) {
        std::fprintf(stderr, "velorctl: no headset published under %s\n",
                     discovery::publishRoot(s.runtimeDir()).c_str());
        return kNoDevice;
    }
    for (const auto& d : devices) {
        std::printf("%s\n  folder %s\n", d.instanceId.c_str(), d.folder.c_str());
        for (const auto& i : d.interfaces) std::printf("  interface %s\n", i.path.c_str());
    }
    return kOk;
}

int runState(Session& s, const Args& a) {
    if (!a.empty()) return usageError(commandNamed("state"), "takes no arguments");
    Completion reply;
    int exit = kOk;
    // The device state is decoded from the reply and printed with hex ids and decimal values.
    if (!control(s, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE), reply, exit)) return exit;
    protocol::DeviceState st;
    st.decode(protocol::WireReader(reply.output.data(), reply.output.size()));
    std::printf("vendorId 0x%04X\nproductId 0x%04X\nsampleRate %u\nusbbuf %u\nasiobuf %u\nstopped %u\nlinkState %u\n",
                st.vendorId, st.productId, st.sampleRate, st.usbBuffer, st.asioBuffer, st.stopped, st.linkState);
    return kOk;
}

int runMixer(Session& s, const Args& a) {
    if (!a.empty()) return usageError(commandNamed("mixer"), "takes no arguments");
    Completion reply;
    int exit = kOk;
    if (!control(s, protocol::makeGet(protocol::GetCommand::GET_MIXER_STATE), reply, exit)) return exit;
    protocol::MixerState m;
    m.decode(protocol::WireReader(reply.output.data(), reply.output.size()));
    // One line per mixer word, name then value, in the order of kNames.
    for (size_t i = 0; i < protocol::MixerState::kWords; ++i)
        std::printf("%s %u\n", protocol::MixerState::kNames[i], m.words[i]);
    return kOk;
}

int runSet(Session& s, const Args& a) {
    const Command& me = commandNamed("set");
    if (a.empty()) return usageError(me, "which setting?");
    std::vector<uint8_t> request;
    // These defaults serve the volume form, whose result is always checked against a mixer word.
    ReadBack check = ReadBack::Mixer;
    protocol::MixerState::Word word = protocol::MixerState::SwitchMonitor;
    uint32_t wanted = 0;
    if (a[0] == "volume") {
        if (a.size() != 3) return usageError(me, "volume takes a selector and a level");
        uint32_t selector = 0;
        // A name gives its selector; otherwise the text is parsed as a number. Both "rec12" and
        // "5" work, while "0" or "6" fail the range check.
        for (const auto& v : kVolumeNames)
            if (a[1] == v.name) selector = v.selector;
        if (!selector && !parseU32(a[1], selector)) return usageError(me, "unknown volume selector");
        if (selector < 1 || selector > std::size(kVolumeNames))
            return usageError(me, "the selector is play12, play34, playmain, recmain, rec12 or 1..5");
        if (!parseU32(a[2], wanted)) return usageError(me, "the level is not a number");
        word = kVolumeNames[selector - 1].mixerWord;
        request = protocol::makeSet(SetCommand::SET_VOLUME, selector, wanted);
    } else {
        const SetName* found = nullptr;
        for (const auto& n : kSetNames)
            if (a[0] == n.name) found = &n;
        if (!found) return usageError(me, "unknown setting");
        // A setting with a value needs exactly one numeric argument after its name; a setting
        // without a value needs none.
        if (found->takesValue ? a.size() != 2 || !parseU32(a[1], wanted) : a.size() != 1)
            return usageError(me, found->takesValue ? "needs one numeric value" : "takes no value");
        request = protocol::makeSet(found->command, wanted);
        check = found->readBack;
        word = found->mixerWord;
        // Set after the request is built, so stop still sends 0 while the read-back expects the
        // stopped flag to be 1.
        if (check == ReadBack::Stopped) wanted = 1;
    }
    Completion reply;
    int exit = kOk;
    if (!control(s, request, reply, exit)) return exit;
    // For settings without a read-back, the driver's success is all there is to check.
    if (check == ReadBack::None) return kOk;
    uint32_t now = 0;
    if (!readBack(s, check, word, now, exit)) {
        // control() set exit if the request failed. A reply that would not decode leaves kOk,
        // which becomes kDriverSaidNo.
        if (exit == kOk) exit = kDriverSaidNo;
        std::fprintf(stderr, "velorctl: the setting could not be read back\n");
        return exit;
    }
    // Asking for rate 44100 while the driver keeps 48000, for example, prints that it kept rate at
    // 48000 and does not take 44100.
    if (now == wanted) return kOk;
    std::fprintf(stderr, "velorctl: the driver kept %s at %u: it does not take %u\n", a[0] == "volume" ? (a[0] + " " + a[1]).c_str() : a[0].c_str(), now, wanted);
    return kDriverSaidNo;
}

int runVendorRead(Session& s, const Args& a) {
    const Command& me = commandNamed("vendor-read");
    uint32_t v[4];
    if (a.size() != 4) return usageError(me, "needs four values");
    for (int i = 0; i < 4; ++i)
        if (!parseU32(a[i], v[i])) return usageError(me, "values must be numbers");
    // The numbers are cut to the field widths: function and request to 8 bits, value and index to
    // 16. So 0x1234 given as function sends 0x34.
    std::vector<uint8_t> request = protocol::makeSet(SetCommand::VENDOR_READ);
    protocol::WireWriter w(request.data(), request.size());
    w.u8(protocol::vendor_read::kFunction, static_cast<uint8_t>(v[0]));
    w.u8(protocol::vendor_read::kRequest, static_cast<uint8_t>(v[1]));
    w.u16(protocol::vendor_read::kValue, static_cast<uint16_t>(v[2]));
    w.u16(protocol::vendor_read::kIndex, static_cast<uint16_t>(v[3]));
    Completion reply;
    int exit = kOk;
    if (!control(s, request, reply, exit)) return exit;
    // Prints the first four reply bytes in hex.
    std::printf("%02X %02X %02X %02X\n", reply.output[0], reply.output[1], reply.output[2], reply.output[3]);
    return kOk;
}

int runMatrix(Session& s, const Args& a) {
    const Command& me = commandNamed("matrix");
    const bool get = a.size() == 1 && a[0] == "get";
    uint32_t row = 0, column = 0, value = 0;
    // Anything that is not exactly get, or a fully numeric set, falls through to the usage error
    // below.
    const bool set = a.size() == 4 && a[0] == "set" && parseU32(a[1], row) && parseU32(a[2], column) &&
                     parseU32(a[3], value);
    if (!get && !set) return usageError(me, "get, or set ROW COLUMN VALUE");
    if (set && (row >= protocol::kMatrixSize || column >= protocol::kMatrixSize))
        return usageError(me, "row and column run from 0 to 17");
    // This uses the device channel directly. It returns kNoDevice without the "did not answer"
    // message that control() prints.
    HostClient client;
    if (!s.openControl(client)) return kNoDevice;
    Completion reply;
    // The current matrix is read first even for set, so one cell changes and every other cell
    // keeps the driver's current value.
    if (!client.deviceControl(protocol::IOCTL_DEVICE_CHANNEL,
                              protocol::makeChannelCommand(protocol::ChannelCommand::CHANNEL_GET_MATRIX),
                              protocol::kChannelGetMatrixMinOutput, reply))
        return kNoDevice;
    if (!protocol::isSuccess(reply.status)) return refused("matrix get", static_cast<unsigned>(reply.status));
    protocol::RoutingMatrix m;
    m.decode(protocol::WireReader(reply.output.data(), reply.output.size()), 0);
    if (get) {
        for (size_t r = 0; r < protocol::kMatrixSize; ++r) {
            // One row per line, with cells separated by single spaces.
            for (size_t c = 0; c < protocol::kMatrixSize; ++c) std::printf(c ? " %u" : "%u", m.at(r, c));
            std::printf("\n");
        }
        return kOk;
    }
    // Only this cell differs from what was read; the whole matrix is then written back in one
    // request.
    m.at(row, column) = value;
    // The mixer rebuilds the matrix from its switches every audio block, so
    // what is written here holds until the next block.
    if (!client.deviceControl(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeSetMatrix(m), 0, reply)) return kNoDevice;
    return protocol::isSuccess(reply.status) ? kOk : refused("matrix set", static_cast<unsigned>(reply.status));
}

int runRaw(Session& s, const Args& a) {
    const Command& me = commandNamed("raw");
    // Five numbers, a direction, then optional data bytes. From here a.size() is at least 6, so
    // the subtraction below cannot wrap.
    if (a.size() < 6) return usageError(me, "needs FUNCTION REQUEST VALUE INDEX LENGTH in|out [BYTE...]");
    uint32_t v[5];
    for (int i = 0; i < 5; ++i)
        if (!parseU32(a[i], v[i])) return usageError(me, "values must be numbers");
    if (a[5] != "in" && a[5] != "out") return usageError(me, "direction is in or out");
    protocol::RawControlTransfer t;
    t.function = static_cast<uint8_t>(v[0]);
    t.request = static_cast<uint8_t>(v[1]);
    t.value = static_cast<uint16_t>(v[2]);
    t.index = static_cast<uint16_t>(v[3]);
    t.length = v[4];
    t.deviceToHost = a[5] == "in";
    // The data bytes must fit t.data, and each is checked to 0..255 before it is stored.
    if (a.size() - 6 > t.data.size()) return usageError(me, "at most 64 data bytes");
    for (size_t i = 6; i < a.size(); ++i) {
        uint32_t b = 0;
        if (!parseU32(a[i], b) || b > 255) return usageError(me, "data bytes are 0..255");
        t.data[i - 6] = static_cast<uint8_t>(b);
    }
    HostClient client;
    if (!s.openControl(client)) return kNoDevice;
    Completion reply;
    // An in transfer asks for at least one output byte even with length 0; an out transfer expects
    // none.
    const uint32_t out = t.deviceToHost ? std::max<uint32_t>(t.length, 1) : 0;
    if (!client.deviceControl(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeRawControl(t), out, reply)) return kNoDevice;
    if (!protocol::isSuccess(reply.status)) return refused("raw transfer", static_cast<unsigned>(reply.status));
    if (t.deviceToHost) {
        // Prints no more bytes than the requested length, and no more than the reply holds.
        for (uint32_t i = 0; i < t.length && i < reply.output.size(); ++i) std::printf(i ? " %02X" : "%02X", reply.output[i]);
        std::printf("\n");
    }
    return kOk;
}

static int hostControl(Session& s, const char* name, protocol::host::HostControlCommand command, const Args& a) {
    // Shared by unplug and replug. The name picks both the usage line and the refusal message, so
    // it must match a table entry.
    if (!a.empty()) return usageError(commandNamed(name), "takes no arguments");
    HostClient client;
    // Goes to the host's own endpoint with a command code and an empty payload, expecting no
    // output.
    if (!s.openHost(client)) return kNoDevice;
    Completion reply;
    if (!client.call(protocol::host::kHostControlMessage, static_cast<uint32_t>(command), {}, 0, reply)) {
        std::fprintf(stderr, "velorctl: the host did not answer\n");
        return kNoDevice;
    }
    return protocol::isSuccess(reply.status) ? kOk : refused(name, static_cast<unsigned>(reply.status));
}

int runUnplug(Session& s, const Args& a) { return hostControl(s, "unplug", protocol::host::HostControlCommand::Unplug, a); }
int runReplug(Session& s, const Args& a) { return hostControl(s, "replug", protocol::host::HostControlCommand::Replug, a); }

} // namespace headset::velorctl
