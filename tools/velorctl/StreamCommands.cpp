// velorctl play / record: a WAV file into the render pin, or the capture
// pin into a WAV file, as the system's playback and recording streams use
// the pins: open with a format, step to run, keep a few frames in flight
// (the headset's clock paces their return), step back to stop, close.
// Nothing is converted: a file in another format than the pin's is refused.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Commands.h"
#include "audiofile/WavReader.h"
#include "audiofile/WavWriter.h"
#include "protocol/ControlCodes.h"
#include "protocol/PinFormat.h"
#include "protocol/PinWire.h"
#include "protocol/Pins.h"
#include "protocol/RequestLayouts.h"

namespace headset::velorctl {

using protocol::NtStatus;
using protocol::pinformat::describeFormat;
using protocol::pinformat::makePcmFormat;
using protocol::host::PinMessage;
using protocol::PinId;
using protocol::PinState;
using protocol::wireValue;

namespace {

constexpr int kFramesInFlight = 4;
constexpr int kReplyTimeoutMs = 3000;

uint16_t type(PinMessage m) { return static_cast<uint16_t>(m); }

// Opens the pin. On a refusal prints which format the pin accepts.
int openPin(HostClient& client, PinId pinId, const std::vector<uint8_t>& format, const std::string& what) {
    Completion reply;
    if (!client.call(type(PinMessage::PinOpen), wireValue(pinId), format, protocol::host::kPinFormatBytes, reply,
                     kReplyTimeoutMs)) {
        std::fprintf(stderr, "velorctl: the host did not answer\n");
        return kNoDevice;
    }
    if (protocol::isSuccess(reply.status)) return kOk;
    if (reply.status == NtStatus::DeviceRemoved) {
        std::fprintf(stderr, "velorctl: %s: the headset was removed (%s)\n", what.c_str(),
                     protocol::statusName(reply.status));
        return kNoDevice;
    }
    const char* pinName = pinId == PinId::Render ? "render" : "capture";
    if (!reply.output.empty())
        std::fprintf(stderr, "velorctl: %s refused (%s): the %s pin accepts %s\n", what.c_str(),
                     protocol::statusName(reply.status), pinName, describeFormat(reply.output).c_str());
    else
        std::fprintf(stderr, "velorctl: %s refused: %s\n", what.c_str(), protocol::statusName(reply.status));
    return kDriverSaidNo;
}

// The status of the step; STATUS_IO_TIMEOUT when the host did not answer.
NtStatus setState(HostClient& client, PinState state) {
    Completion reply;
    if (!client.call(type(PinMessage::PinSetState), wireValue(state), {}, 8, reply, kReplyTimeoutMs)) return NtStatus::IoTimeout;
    return reply.status;
}

// Acquire, pause, run; prints why not and returns the exit code.
int run(HostClient& client, const char* pinName) {
    for (PinState state : {PinState::Acquire, PinState::Pause, PinState::Run}) {
        const NtStatus status = setState(client, state);
        if (protocol::isSuccess(status)) continue;
        std::fprintf(stderr, "velorctl: the %s pin did not start: %s\n", pinName, protocol::statusName(status));
        return status == NtStatus::DeviceRemoved ? kNoDevice : kDriverSaidNo;
    }
    return kOk;
}

void stopAndClose(HostClient& client) {
    setState(client, PinState::Pause);
    setState(client, PinState::Acquire);
    setState(client, PinState::Stop);
    Completion reply;
    client.call(type(PinMessage::PinClose), 0, {}, 0, reply, kReplyTimeoutMs);
}

bool parseSeconds(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out) && out > 0 && out <= 3600;
}

// A frame came back failed: the stream ends there. The device's removal is
// "no device" (exit 3), as when it is not there at all; anything else is a
// refusal.
int streamEnded(const char* what, NtStatus status, const std::string& sofar) {
    if (status == NtStatus::DeviceRemoved) {
        std::fprintf(stderr, "velorctl: %s ended: the headset was removed (%s); %s\n", what,
                     protocol::statusName(status), sofar.c_str());
        return kNoDevice;
    }
    std::fprintf(stderr, "velorctl: %s ended: a frame failed with %s (0x%08X); %s\n", what,
                 protocol::statusName(status), static_cast<unsigned>(status), sofar.c_str());
    return kDriverSaidNo;
}

const Command& commandNamed(const char* name) {
    for (const Command& c : commands())
        if (std::strcmp(c.name, name) == 0) return c;
    std::abort();
}

} // namespace

int runPlay(Session& s, const Args& a) {
    const Command& me = commandNamed("play");
    if (a.size() != 1) return usageError(me, "needs one WAV file");
    HostClient client;
    if (!s.openMain(client)) return kNoDevice;

    audiofile::WavAudio audio;
    std::string error;
    if (!audiofile::WavReader::readFile(a[0], audio, error)) {
        std::fprintf(stderr, "velorctl: %s: %s\n", a[0].c_str(), error.c_str());
        // Ask the pin all the same, so the message can name what it takes.
        openPin(client, PinId::Render, {}, a[0]);
        return kDriverSaidNo;
    }
    const int opened = openPin(client, PinId::Render, makePcmFormat(audio.channels, 16, audio.sampleRate),
                               a[0] + " (" + std::to_string(audio.sampleRate) + " Hz, " +
                                   std::to_string(audio.channels) + " channels, 16-bit PCM)");
    if (opened != kOk) return opened;
    if (const int started = run(client, "render"); started != kOk) return started;
    const auto* bytes = reinterpret_cast<const uint8_t*>(audio.samples.data());
    const size_t total = audio.samples.size() * 2;
    const size_t frameBytes = std::max<size_t>(4, audio.sampleRate / 100 * 4); // 10 ms
    size_t offset = 0;
    int inFlight = 0;
    uint64_t consumed = 0;
    NtStatus failure = NtStatus::Success;
    auto submitNext = [&] {
        const size_t n = std::min(frameBytes, total - offset);
        std::vector<uint8_t> frame(bytes + offset, bytes + offset + n);
        offset += n;
        if (client.send(type(PinMessage::PinSubmit), 0, frame, 0)) ++inFlight;
    };
    while (offset < total && inFlight < kFramesInFlight) submitNext();
    while (inFlight > 0) {
        Completion c;
        if (!client.next(c, kReplyTimeoutMs)) {
            std::fprintf(stderr, "velorctl: the render pin stopped returning frames after %llu bytes\n",
                         static_cast<unsigned long long>(consumed));
            return kDriverSaidNo;
        }
        if (c.type != type(PinMessage::PinSubmit)) continue;
        --inFlight;
        consumed += protocol::WireReader(c.output.data(), c.output.size()).wordOr(0, 0);
        // After a failed frame no more are sent; the ones still out come
        // back with the same news.
        if (!protocol::isSuccess(c.status)) {
            if (failure == NtStatus::Success) failure = c.status;
        } else if (offset < total && failure == NtStatus::Success) {
            submitNext();
        }
    }
    if (failure != NtStatus::Success)
        return streamEnded("playback", failure, "played " + std::to_string(consumed) + " bytes");
    stopAndClose(client);
    std::printf("played %llu bytes\n", static_cast<unsigned long long>(consumed));
    return kOk;
}

int runRecord(Session& s, const Args& a) {
    const Command& me = commandNamed("record");
    double seconds = 0;
    if (a.size() != 3 || a[1] != "--seconds" || !parseSeconds(a[2], seconds))
        return usageError(me, "needs a WAV file and --seconds N");

    // The capture pin streams at the device's rate.
    HostClient control;
    if (!s.openControl(control)) return kNoDevice;
    Completion reply;
    if (!control.deviceControl(protocol::IOCTL_CONTROL, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE),
                               protocol::kApplicationRequestBytes, reply))
        return kNoDevice;
    if (!protocol::isSuccess(reply.status)) return refused("device state", static_cast<unsigned>(reply.status));
    protocol::DeviceState state;
    state.decode(protocol::WireReader(reply.output.data(), reply.output.size()));
    const uint32_t rate = state.sampleRate;

    HostClient client;
    if (!s.openMain(client)) return kNoDevice;
    const int opened = openPin(client, PinId::Capture, makePcmFormat(2, 16, rate), "recording");
    if (opened != kOk) return opened;
    audiofile::WavWriter writer;
    if (!writer.open(a[0], rate, 2)) {
        std::fprintf(stderr, "velorctl: %s\n", writer.error().c_str());
        stopAndClose(client);
        return kUsage;
    }
    if (const int started = run(client, "capture"); started != kOk) {
        writer.close();
        return started;
    }
    const uint64_t wanted = static_cast<uint64_t>(seconds * rate);
    const uint32_t frameBytes = rate / 100 * 4; // 10 ms
    uint64_t recorded = 0;
    int inFlight = 0;
    NtStatus failure = NtStatus::Success;
    for (int i = 0; i < kFramesInFlight; ++i)
        if (client.send(type(PinMessage::PinSubmit), 0, {}, frameBytes)) ++inFlight;
    while (inFlight > 0) {
        Completion c;
        if (!client.next(c, kReplyTimeoutMs)) {
            writer.close();
            std::fprintf(stderr, "velorctl: the capture pin stopped returning frames after %llu frames\n",
                         static_cast<unsigned long long>(recorded));
            return kDriverSaidNo;
        }
        if (c.type != type(PinMessage::PinSubmit)) continue;
        --inFlight;
        // A failed frame still carries what it recorded before the failure.
        const uint64_t frames = std::min<uint64_t>(c.output.size() / 4, wanted - recorded);
        writer.write(reinterpret_cast<const int16_t*>(c.output.data()), static_cast<uint32_t>(frames));
        recorded += frames;
        if (!protocol::isSuccess(c.status)) {
            if (failure == NtStatus::Success) failure = c.status;
        } else if (recorded < wanted && failure == NtStatus::Success &&
                   client.send(type(PinMessage::PinSubmit), 0, {}, frameBytes)) {
            ++inFlight;
        }
    }
    // What was recorded is kept, also when the recording was cut off.
    writer.close();
    if (failure != NtStatus::Success)
        return streamEnded("recording", failure,
                           std::to_string(recorded) + " frames kept in " + a[0]);
    stopAndClose(client);
    std::printf("recorded %llu frames at %u Hz\n", static_cast<unsigned long long>(recorded), rate);
    return kOk;
}

} // namespace headset::velorctl
