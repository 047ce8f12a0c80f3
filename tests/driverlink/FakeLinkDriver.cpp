/*
 * Simulates the driver's answers to the link and device-state requests by installing handle as the
 * FakeHost's handler, so handle and link run on the host thread. Tests queue capture bytes, set
 * failure and stop flags, and read back what the engine wrote, all under one mutex the handler
 * shares. LINK_OPEN stores the descriptor passed with it, and deliver and signal write to that
 * descriptor so the engine's stream thread wakes and sends LINK_READ for the queued bytes.
 */
#include "FakeLinkDriver.h"

#include <algorithm>
#include <unistd.h>

#include "protocol/ControlCodes.h"
#include "protocol/RequestLayouts.h"
#include "protocol/WireBuffer.h"

namespace headset::driverlink_test {

using protocol::LinkCommand;
using protocol::NtStatus;

namespace {
// Packs the values as consecutive 32-bit words, word i at byte 4·i; words({1, 2}) gives 8 bytes.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out(4 * values.size());
    protocol::WireWriter w(out.data(), out.size());
    size_t i = 0;
    for (uint32_t v : values) w.word(i++, v);
    return out;
}
} // namespace

// Each frame is 12 bytes: six 16-bit samples, with sample k of frame f at byte f·12 + 2·k, so
// sample 3 of frame 1 sits at byte 18. Negative values wrap through the uint16_t cast to their
// two's-complement form.
std::vector<uint8_t> makeFrames(size_t frames, int (*value)(size_t, size_t)) {
    std::vector<uint8_t> out(frames * 12);
    protocol::WireWriter w(out.data(), out.size());
    for (size_t f = 0; f < frames; ++f)
        for (size_t k = 0; k < 6; ++k) w.u16(f * 12 + 2 * k, static_cast<uint16_t>(value(f, k)));
    return out;
}

FakeLinkDriver::FakeLinkDriver(FakeHost& host) {
    // The lambda keeps `this`, so the host calls into this object for as long as this handler
    // stays set.
    host.setHandler([this](const HostRequest& r) { return handle(r); });
}

FakeLinkDriver::~FakeLinkDriver() = default; // the host owns the event descriptor

void FakeLinkDriver::deliver(const std::vector<uint8_t>& bytes) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The lock is released before signal(), which takes the same non-recursive mutex.
        capture_.insert(capture_.end(), bytes.begin(), bytes.end());
    }
    signal();
}

void FakeLinkDriver::signal() {
    std::lock_guard<std::mutex> lock(lock_);
    // Until LINK_OPEN has stored a descriptor there is nothing to wake, so signalling is a no-op.
    if (eventFd_ < 0) return;
    const uint64_t one = 1;
    // Writes an 8-byte value of one to the descriptor the engine passed with LINK_OPEN.
    [[maybe_unused]] ssize_t n = write(eventFd_, &one, sizeof one);
}

void FakeLinkDriver::setNextReadAnswer(uint32_t count, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    // This is a one-shot: the next LINK_READ consumes it and clears the flag.
    overrideRead_ = true;
    overrideCount_ = count;
    overrideBytes_ = std::move(bytes);
}
void FakeLinkDriver::setReadsFail(bool fail) {
    std::lock_guard<std::mutex> lock(lock_);
    readsFail_ = fail;
}
void FakeLinkDriver::setOpenFails(bool fail) {
    std::lock_guard<std::mutex> lock(lock_);
    openFails_ = fail;
}
void FakeLinkDriver::setStopped(bool stopped) {
    std::lock_guard<std::mutex> lock(lock_);
    stopped_ = stopped;
}
void FakeLinkDriver::setDeviceStateFails(bool fail) {
    std::lock_guard<std::mutex> lock(lock_);
    stateFails_ = fail;
}
std::vector<uint8_t> FakeLinkDriver::written() {
    std::lock_guard<std::mutex> lock(lock_);
    return written_;
}
size_t FakeLinkDriver::writtenBytes() {
    std::lock_guard<std::mutex> lock(lock_);
    return written_.size();
}
std::vector<uint32_t> FakeLinkDriver::writeCounts() {
    std::lock_guard<std::mutex> lock(lock_);
    return writeCounts_;
}
uint64_t FakeLinkDriver::eventHandle() {
    std::lock_guard<std::mutex> lock(lock_);
    return eventHandle_;
}
bool FakeLinkDriver::eventRegistered() {
    std::lock_guard<std::mutex> lock(lock_);
    return eventFd_ >= 0;
}
size_t FakeLinkDriver::captureQueued() {
    std::lock_guard<std::mutex> lock(lock_);
    return capture_.size();
}

HostReply FakeLinkDriver::handle(const HostRequest& r) {
    if (r.controlCode == protocol::IOCTL_ASIO_LINK) return link(r);
    // The request whose first two words are 24 and '3' gets a 36-byte encoded DeviceState; any
    // other request that is not a link request completes with success and no output.
    if (r.controlCode == protocol::IOCTL_CONTROL && r.word(0) == 24 && r.word(1) == '3') {
        std::lock_guard<std::mutex> lock(lock_);
        // A failing state request looks like a removed device.
        if (stateFails_) return HostReply::fail(NtStatus::DeviceRemoved);
        protocol::DeviceState state;
        state.vendorId = 0x3A7E;
        state.productId = 0x4B03;
        state.sampleRate = sampleRate;
        state.stopped = stopped_ ? 1 : 0;
        std::vector<uint8_t> out(36);
        protocol::WireWriter w(out.data(), out.size());
        state.encode(w);
        return HostReply::ok(out);
    }
    return HostReply::ok();
}

HostReply FakeLinkDriver::link(const HostRequest& r) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto command = static_cast<LinkCommand>(r.word(0));
    if (command == LinkCommand::LINK_OPEN) {
        // A second LINK_OPEN fails while the link is already open, so one engine cannot register
        // two events.
        if (openFails_ || linkOpen_) return HostReply::fail(NtStatus::Unsuccessful);
        linkOpen_ = true;
        // The 64-bit handle is read from byte 8, which is input words 2 and 3.
        eventHandle_ = r.u64(8);
        // The descriptor stays owned by the host's receivedFds_, which keeps it open until the
        // host is destroyed.
        eventFd_ = r.passedFd;
        // The reply is five words: the token, the sample rate, the bit depth and the constants 6
        // and 32.
        return HostReply::ok(words({token, sampleRate, bitsPerSample, 6, 32}));
    }
    // Every other command must carry the open link's token in word 1, and fails once LINK_CLOSE
    // has run.
    if (r.word(1) != token || !linkOpen_) return HostReply::fail(NtStatus::Unsuccessful);
    switch (command) {
        case LinkCommand::LINK_CLOSE: linkOpen_ = false; return HostReply::ok();
        // LINK_WATCH is never answered here; it stays parked until it is cancelled or the test
        // calls completeParked.
        case LinkCommand::LINK_WATCH: return HostReply::park();
        case LinkCommand::LINK_READ: {
            if (readsFail_) return HostReply::fail(NtStatus::Unsuccessful);
            if (overrideRead_) {
                overrideRead_ = false;
                std::vector<uint8_t> out = words({overrideCount_});
                out.insert(out.end(), overrideBytes_.begin(), overrideBytes_.end());
                return HostReply::ok(out);
            }
            // A read takes at most kLinkReadMaxBytes from the front of the queue and leaves the
            // rest for the next read. With the 10584-byte limit, 14400 queued bytes give 10584 now
            // and 3816 later.
            const size_t n = std::min(capture_.size(), protocol::kLinkReadMaxBytes);
            // The reply is the byte count in word 0, followed by that many bytes.
            std::vector<uint8_t> out = words({static_cast<uint32_t>(n)});
            out.insert(out.end(), capture_.begin(), capture_.begin() + static_cast<long>(n));
            capture_.erase(capture_.begin(), capture_.begin() + static_cast<long>(n));
            return HostReply::ok(out);
        }
        case LinkCommand::LINK_WRITE: {
            // A LINK_WRITE input is the command, the token and the byte count m in words 0 to 2,
            // followed by m payload bytes from byte 12.
            const uint32_t m = r.word(2);
            writeCounts_.push_back(m);
            written_.insert(written_.end(), r.input.begin() + 12, r.input.begin() + 12 + m);
            return HostReply::ok();
        }
        default: return HostReply::ok();
    }
}

} // namespace headset::driverlink_test
