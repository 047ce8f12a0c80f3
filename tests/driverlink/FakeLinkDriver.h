#pragma once
// The driver's side of the ASIO link as the fake host plays it: LINK_OPEN
// registers the event descriptor that came with it, LINK_WATCH parks,
// LINK_READ hands out what the test queued (at most 10584 bytes a read),
// LINK_WRITE keeps the payloads, GET_DEVICE_STATE reports a stopped flag
// the test sets. Wrong tokens fail as the driver fails them.
#include <cstdint>
#include <mutex>
#include <vector>

#include "FakeHost.h"

namespace headset::driverlink_test {

class FakeLinkDriver {
public:
    explicit FakeLinkDriver(FakeHost& host);
    ~FakeLinkDriver();

    // Link parameters LINK_OPEN reports.
    uint32_t token = 0x5EED0001;
    uint32_t sampleRate = 48000;
    uint32_t bitsPerSample = 16;

    // Queues capture bytes and signals the application's event.
    void deliver(const std::vector<uint8_t>& bytes);
    void signal();
    // Replaces the next read's answer: a byte count (word 0) and the bytes that follow.
    void setNextReadAnswer(uint32_t count, std::vector<uint8_t> bytes);
    void setReadsFail(bool fail);
    void setOpenFails(bool fail);
    void setStopped(bool stopped);
    void setDeviceStateFails(bool fail);

    std::vector<uint8_t> written();
    size_t writtenBytes();
    std::vector<uint32_t> writeCounts();
    uint64_t eventHandle();
    bool eventRegistered();
    size_t captureQueued();

private:
    HostReply handle(const HostRequest& r);
    HostReply link(const HostRequest& r);

    std::mutex lock_;
    std::vector<uint8_t> capture_;
    std::vector<uint8_t> written_;
    std::vector<uint32_t> writeCounts_;
    bool readsFail_ = false;
    bool openFails_ = false;
    bool stopped_ = false;
    bool stateFails_ = false;
    bool overrideRead_ = false;
    uint32_t overrideCount_ = 0;
    std::vector<uint8_t> overrideBytes_;
    int eventFd_ = -1;
    uint64_t eventHandle_ = 0;
    bool linkOpen_ = false;
};

// Frames whose sample k of frame f is value(f, k).
std::vector<uint8_t> makeFrames(size_t frames, int (*value)(size_t frame, size_t channel));

} // namespace headset::driverlink_test
