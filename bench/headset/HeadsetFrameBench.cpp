// Cost of one 1 ms frame of the software headset while the driver's transfer
// pattern streams through it: five IN transfers and two OUT transfers that
// resubmit themselves from their completions, a sine microphone, discarded
// headphones. Counts heap allocations per frame too (the streaming path must
// have none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <vector>

#include "headset/FrameClock.h"
#include "headset/SineSource.h"
#include "headset/SoftwareHeadset.h"

using namespace headset;

namespace {

// Counts every call of the replaced operator new from any thread; streamFrames reads it after
// setup and after the timed loop, so the difference covers only streamed frames.
std::atomic<uint64_t> gAllocations{0};

} // namespace

// Counting replacements of the global allocation functions. GCC cannot see
// that the pair below matches and warns; the pairing is correct.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request asks malloc for one byte so that a distinct non-null pointer comes back;
    // a failed malloc throws bad_alloc.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both deletes free with free(), matching the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using kernel::NtStatus;

// One transfer with its own buffer; its completion resubmits it while the status is Success, so
// the transfers keep circulating without the timed loop touching them.
struct Circulating {
    kernel::UsbIsochronousTransfer transfer;
    std::vector<uint8_t> buffer;
    softheadset::SoftwareHeadset* device = nullptr;

    Circulating(softheadset::SoftwareHeadset& h, uint8_t endpoint, uint32_t packets, uint16_t maxPacket,
                uint32_t outBytes)
        : device(&h) {
        // The buffer holds one maxPacket-sized slot per packet, for example 4 packets of maxPacket
        // bytes each, at offsets 0, maxPacket, 2*maxPacket and so on.
        buffer.assign(size_t{packets} * maxPacket, 0);
        transfer.endpointAddress = endpoint;
        transfer.buffer = buffer.data();
        transfer.bufferLength = static_cast<uint32_t>(buffer.size());
        transfer.packetCount = packets;
        for (uint32_t i = 0; i < packets; ++i) {
            transfer.packets[i].offset = i * maxPacket;
            // OUT transfers fill each packet with outBytes; IN transfers pass 0 here.
            transfer.packets[i].length = outBytes;
        }
        transfer.context = this;
        // A status other than Success ends this transfer's circle.
        transfer.completion = [](kernel::UsbIsochronousTransfer& t, void* c) {
            if (t.status == NtStatus::Success) static_cast<Circulating*>(c)->device->submitIsochronous(t);
        };
    }
};

void streamFrames(benchmark::State& state, const char* modelKey, uint32_t rate) {
    const softheadset::HeadsetModel& model = *softheadset::findHeadsetModel(modelKey);
    softheadset::FrameClock clock(softheadset::FrameClock::Mode::Manual);
    softheadset::SoftwareHeadset h(model, clock);
    softheadset::SineSource sine(1000, -6);
    h.setMicrophoneSource(&sine);
    const uint8_t interfaces[] = {0, 1, 2};
    h.selectConfiguration(1, interfaces, 3);
    kernel::UsbInterfaceSelection sel;
    h.selectInterface(1, 1, sel);
    h.selectInterface(2, 1, sel);
    // The rate as three little-endian bytes: 48000 is 0xBB80, giving {0x80, 0xBB, 0x00}.
    uint8_t rateBytes[3] = {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16)};
    for (uint8_t ep : {uint8_t{0x01}, uint8_t{0x82}}) {
        kernel::UsbControlTransfer t;
        t.setup = {0x22, 0x01, 0x0100, ep, 3};
        t.data = rateBytes;
        h.submitControl(t);
    }
    // Bytes per 1 ms at 4 bytes a frame: 48000 gives 48 * 4 = 192, and 44100 gives 44 * 4 = 176
    // because the division drops the tenth of a frame.
    const uint32_t outBytes = (rate / 1000) * 4;
    // A deque keeps element addresses on emplace_back, which matters because each transfer's
    // context points at its Circulating.
    std::deque<Circulating> transfers;
    for (int i = 0; i < 5; ++i) transfers.emplace_back(h, 0x82, 4, model.inMaxPacketSize, 0);
    for (int i = 0; i < 2; ++i) transfers.emplace_back(h, 0x01, 4, model.outMaxPacketSize, outBytes);
    // Each transfer is submitted once here; completions resubmit from then on.
    for (Circulating& c : transfers) h.submitIsochronous(c.transfer);
    clock.advance(100); // settle

    const uint64_t allocationsBefore = gAllocations.load();
    uint64_t frames = 0;
    for (auto _ : state) {
        // One iteration is 1000 frames of 1 ms each.
        clock.advance(1000);
        frames += 1000;
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["allocs/frame"] = double(gAllocations.load() - allocationsBefore) / double(frames);
    h.unplug();
}

void BM_HeadsetSecondStereo48k(benchmark::State& s) { streamFrames(s, "k2", 48000); }
void BM_HeadsetSecondStereo96k(benchmark::State& s) { streamFrames(s, "k3", 96000); }
void BM_HeadsetSecondMono44k1(benchmark::State& s) { streamFrames(s, "k1", 44100); }

BENCHMARK(BM_HeadsetSecondStereo48k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadsetSecondStereo96k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadsetSecondMono44k1)->Unit(benchmark::kMicrosecond);

} // namespace
