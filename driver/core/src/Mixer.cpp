/*
 * Mixes each incoming microphone block with the render pin's stereo and the link application's
 * six-channel playback. The results go to the link capture ring, the recording pin and the
 * headphones. mixBlock runs fixed steps over shared six-channel working buffers: gain, filling the
 * sources, mixing them through the routing matrix into three destinations, then delivering each
 * destination. Headphone audio leaves as PacketBlocks; two of them circulate between free_ and
 * ready_, and the playback engine takes them and returns them. Counters record skipped, dropped,
 * missing and overlapping work.
 */
#include "core/Mixer.h"

#include <algorithm>
#include <cstring>

#include "core/DeviceContext.h"
#include "core/ModelTraits.h"
#include "core/PlaybackEngine.h"
#include "core/RoutingRules.h"
#include "core/SampleMath.h"
#include "core/StreamPin.h"

namespace headset::driver {

namespace {

// Each working buffer holds kBufferBytes bytes of 16-bit samples.
constexpr uint32_t kSamples = Mixer::kBufferBytes / 2;
constexpr uint32_t kChannels = Mixer::kChannels;

// The buffers are zero-initialised, so they start silent.
std::unique_ptr<int16_t[]> buffer() { return std::unique_ptr<int16_t[]>(new int16_t[kSamples]()); }

// d := clamp(d + s) over `frames` six-channel frames, one channel each.
void addChannel(int16_t* d, const int16_t* s, uint32_t frames) {
    for (uint32_t k = 0; k < frames; ++k) {
        // Summing in 32 bits and then clamping avoids wraparound: 30000 + 10000 clamps to
        // kSampleMax instead of wrapping to a negative value.
        const int32_t v = d[k * kChannels] + s[k * kChannels];
        d[k * kChannels] = static_cast<int16_t>(std::clamp(v, -kSampleMax, kSampleMax));
    }
}

} // namespace

Mixer::Mixer(DeviceContext& device, PinSlot& renderSlot, PinSlot& captureSlot)
    : device_(device),
      renderSlot_(renderSlot),
      captureSlot_(captureSlot),
      srcRender_(buffer()),
      srcAsio_(buffer()),
      srcMic_(buffer()),
      dstCapture_(buffer()),
      dstAsio_(buffer()),
      dstHeadphone_(buffer()),
      renderStereo_(buffer()),
      captureStereo_(buffer()),
      headphoneStereo_(buffer()),
      pinScratch_(buffer()),
      renderRing_(kPinRingBytes),
      captureRing_(kPinRingBytes) {
    free_.push(&blocks_[0]);
    free_.push(&blocks_[1]);
}

Mixer::~Mixer() = default;

// A microphone packet no larger than kMonoMicMaxPacket is treated as one-channel data.
bool Mixer::micIsMono() const { return device_.pipes().inMaxPacket <= kMonoMicMaxPacket; }

void Mixer::applyMicrophoneGain(int16_t* s, uint32_t count) {
    const MixerSettings& m = device_.mixer;
    // There are three modes, and the first match wins. A closed mic gives silence. The 6 dB switch
    // doubles each sample and scales it by RecMainVol. Otherwise scaleTwoPercent applies
    // VirtualMicVol12 and RecMainVol. The samples are changed in place, in the caller's block.
    if (m.on(Setting::SwitchCloseMic)) {
        std::memset(s, 0, count * sizeof(int16_t));
        return;
    }
    const uint32_t recMain = m.get(Setting::RecMainVol);
    if (m.on(Setting::SwitchMic6DB)) {
        // The product is formed in 64 bits and then saturated: a sample of 20000 at RecMainVol 100
        // gives 40000, which saturates.
        for (uint32_t i = 0; i < count; ++i) s[i] = saturate(2 * static_cast<int64_t>(s[i]) * recMain / 100);
        return;
    }
    const uint32_t second = m.get(Setting::VirtualMicVol12);
    for (uint32_t i = 0; i < count; ++i) s[i] = scaleTwoPercent(s[i], second, recMain);
}

void Mixer::mixInto(int16_t* destination, uint32_t row0, const protocol::RoutingMatrix& m, uint32_t frames) {
    for (uint32_t i = 0; i < kChannels; ++i)
        for (uint32_t j = 0; j < kChannels; ++j) {
            // Offsetting the pointers by channel index lets addChannel step through interleaved
            // six-channel frames. Destination channel i receives source channel j wherever the
            // matrix marks that pair.
            if (m.at(row0 + i, protocol::SRC_MIC + j)) addChannel(destination + i, srcMic_.get() + j, frames);
            if (m.at(row0 + i, protocol::SRC_RENDER + j)) addChannel(destination + i, srcRender_.get() + j, frames);
            if (m.at(row0 + i, protocol::SRC_ASIO + j)) addChannel(destination + i, srcAsio_.get() + j, frames);
        }
}

void Mixer::pullRender(uint32_t bytes) {
    size_t moved = 0;
    {
        kernel::SpinLockGuard guard(renderSlot_.lock);
        // The pin is pulled while the slot lock keeps it in place; the ring append happens after
        // the lock is released.
        if (StreamPin* pin = renderSlot_.pin)
            moved = pin->pullRender(reinterpret_cast<uint8_t*>(pinScratch_.get()), bytes,
                                    device_.mixer.get(Setting::Play12Vol));
    }
    if (moved) renderRing_.append(reinterpret_cast<uint8_t*>(pinScratch_.get()), moved);
}

void Mixer::pushCapture(uint32_t bytes) {
    {
        kernel::SpinLockGuard guard(captureSlot_.lock);
        // With no pin, the capture ring keeps its data instead of having them taken and thrown
        // away.
        if (!captureSlot_.pin) return;
    }
    // The take happens outside the slot lock; if take reports failure, nothing is pushed.
    if (!captureRing_.take(reinterpret_cast<uint8_t*>(pinScratch_.get()), bytes)) return;
    kernel::SpinLockGuard guard(captureSlot_.lock);
    // The pin may have left between the two looks; its data then go nowhere,
    // as they would have a moment later.
    if (StreamPin* pin = captureSlot_.pin)
        pin->pushCapture(reinterpret_cast<uint8_t*>(pinScratch_.get()), bytes, device_.mixer.get(Setting::Rec12Vol));
}

void Mixer::writeHeadphones(uint32_t frames) {
    const MixerSettings& m = device_.mixer;
    const uint32_t g = m.get(Setting::PlayMainVol);
    const int16_t* d = dstHeadphone_.get();
    int16_t* out = headphoneStereo_.get();
    // LR reverse swaps channels 0 and 1 and applies only PlayMainVol. Models with hardware volume
    // also get only PlayMainVol. All other models also have HwPlayVol12 applied in software.
    if (m.on(Setting::SwitchLrReverse)) {
        for (uint32_t k = 0; k < frames; ++k) {
            out[2 * k] = scalePercent(d[k * kChannels + 1], g);
            out[2 * k + 1] = scalePercent(d[k * kChannels], g);
        }
    } else if (modelTraits(device_.vendorId(), device_.productId()).hardwareVolume != HardwareVolume::None) {
        for (uint32_t k = 0; k < frames; ++k) {
            out[2 * k] = scalePercent(d[k * kChannels], g);
            out[2 * k + 1] = scalePercent(d[k * kChannels + 1], g);
        }
    } else {
        const uint32_t hw = m.get(Setting::HwPlayVol12);
        for (uint32_t k = 0; k < frames; ++k) {
            out[2 * k] = scaleTwoPercent(d[k * kChannels], hw, g);
            out[2 * k + 1] = scaleTwoPercent(d[k * kChannels + 1], hw, g);
        }
    }
}

void Mixer::queueHeadphoneBlock(uint32_t byteCount, const uint32_t* sizes, uint32_t count, bool mono) {
    PacketBlock* block = free_.popOldest();
    // When no block is free the engine still holds both blocks, so this block's headphone audio is
    // lost and counted.
    if (!block) {
        headphoneDropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    count = std::min(count, PacketBlock::kMaxPackets);
    block->packetCount = count;
    block->byteCount = byteCount;
    std::memcpy(block->data, headphoneStereo_.get(), byteCount);
    std::fill(std::begin(block->packetSizes), std::end(block->packetSizes), 0u);
    // Mono capture packets carry half the bytes of the stereo output, so their sizes are doubled;
    // entries past count stay 0.
    for (uint32_t i = 0; i < count; ++i) block->packetSizes[i] = mono ? 2 * sizes[i] : sizes[i];
    ready_.push(block);
}

bool Mixer::fitsWorkingBuffers(uint32_t byteCount, bool mono) {
    // In six-channel frames a stereo sample pair (4 bytes) takes 12 bytes, a
    // mono sample (2 bytes) too.
    const uint64_t expanded = (mono ? 6ull : 3ull) * byteCount;
    // Example: a stereo block of 192 bytes expands to 576, and a mono block of 96 bytes also
    // expands to 576. An odd byte count cannot hold whole 16-bit samples.
    return byteCount + kBlockHeadroomBytes <= kBufferBytes && expanded <= kBufferBytes && (byteCount & 1) == 0;
}

bool Mixer::routeBlock() {
    const MixerSettings& settings = device_.mixer;
    const bool linkRunning = device_.link.isRunning();
    const RoutingInputs routing{linkRunning, settings.on(Setting::SwitchMonitor),
                                settings.on(Setting::SwitchProcessMusic)};
    buildRoutingMatrix(routing, matrix_);
    // The matrix is built outside the lock, and only the copy into the device is locked. This
    // block keeps using its own matrix_ and link state.
    kernel::SpinLockGuard guard(device_.matrixLock);
    device_.matrix = matrix_;
    return linkRunning;
}

void Mixer::clearWorkingBuffers(const BlockSize& block) {
    // Only the block's workingBytes are cleared, and the later steps read no further.
    for (int16_t* b : {srcRender_.get(), srcAsio_.get(), srcMic_.get(), dstCapture_.get(), dstAsio_.get(),
                       dstHeadphone_.get()})
        std::memset(b, 0, block.workingBytes);
}

void Mixer::spreadMicrophone(const int16_t* mic, const BlockSize& block, bool mono) {
    int16_t* srcMic = srcMic_.get();
    for (uint32_t k = 0; k < block.frames; ++k) {
        // A mono mic sample feeds both channel 0 and channel 1.
        srcMic[k * kChannels] = mono ? mic[k] : mic[2 * k];
        srcMic[k * kChannels + 1] = mono ? mic[k] : mic[2 * k + 1];
    }
}

void Mixer::takeLinkPlayback(bool linkRunning, const BlockSize& block) {
    // A new exchange (the link stopped, or started again between two blocks)
    // has not answered yet.
    const uint32_t starts = device_.link.starts();
    // linkAnswering_ goes back to false whenever the link stops or starts_ has moved.
    if (!linkRunning || starts != linkStartsSeen_) linkAnswering_ = false;
    linkStartsSeen_ = starts;
    if (!linkRunning) return;
    const auto take = device_.link.takePlayback(reinterpret_cast<uint8_t*>(srcAsio_.get()), block.workingBytes);
    if (take.dropped) {
        linkResyncs_.fetch_add(1, std::memory_order_relaxed);
        linkFramesDropped_.fetch_add(take.dropped / kFrameBytes, std::memory_order_relaxed);
    }
    if (take.taken) {
        linkAnswering_ = true;
        return;
    }
    // When nothing is taken, the ASIO source is silenced so that no stale data are mixed.
    std::memset(srcAsio_.get(), 0, block.workingBytes);
    // Before the application's first answer the link has nothing to give yet.
    if (linkAnswering_) linkPlaybackMissing_.fetch_add(1, std::memory_order_relaxed);
}

void Mixer::takeRender(const BlockSize& block, MixerTap* tap, uint32_t rate) {
    // A pending flush empties the render ring before new render data are pulled in.
    if (renderFlushPending_.exchange(false, std::memory_order_acquire)) renderRing_.clear();
    pullRender(block.stereoBytes);
    int16_t* render = renderStereo_.get();
    // A ring that cannot supply the whole block gives silence for all of it.
    if (!renderRing_.take(reinterpret_cast<uint8_t*>(render), block.stereoBytes)) std::memset(render, 0, block.stereoBytes);
    if (tap) tap->renderTaken(render, block.frames, rate);
    int16_t* srcRender = srcRender_.get();
    // Render audio fills only channels 0 and 1 of the render source.
    for (uint32_t k = 0; k < block.frames; ++k) {
        srcRender[k * kChannels] = render[2 * k];
        srcRender[k * kChannels + 1] = render[2 * k + 1];
    }
}

void Mixer::mixSources(const BlockSize& block) {
    mixInto(dstCapture_.get(), protocol::DST_CAPTURE, matrix_, block.frames);
    mixInto(dstAsio_.get(), protocol::DST_ASIO, matrix_, block.frames);
    mixInto(dstHeadphone_.get(), protocol::DST_HEADPHONE, matrix_, block.frames);
}

void Mixer::deliverLinkCapture(bool linkRunning, const BlockSize& block) {
    if (!linkRunning) return;
    if (!device_.link.appendCapture(reinterpret_cast<uint8_t*>(dstAsio_.get()), block.workingBytes))
        linkDropped_.fetch_add(1, std::memory_order_relaxed);
    device_.link.signalEvent(); // also when the block did not fit
}

void Mixer::deliverRecording(const BlockSize& block, MixerTap* tap, uint32_t rate) {
    int16_t* capture = captureStereo_.get();
    // With CloseLive on, recording gets silence, but the capture ring and the pin still receive a
    // block.
    if (device_.mixer.on(Setting::SwitchCloseLive)) {
        std::memset(capture, 0, block.stereoBytes);
    } else {
        const int16_t* d = dstCapture_.get();
        for (uint32_t k = 0; k < block.frames; ++k) {
            capture[2 * k] = d[k * kChannels];
            capture[2 * k + 1] = d[k * kChannels + 1];
        }
    }
    // The flush is checked just before appending, so the new block survives a pending flush.
    if (captureFlushPending_.exchange(false, std::memory_order_acquire)) captureRing_.clear();
    captureRing_.append(reinterpret_cast<uint8_t*>(capture), block.stereoBytes);
    if (tap) tap->captureDelivered(capture, block.frames, rate);
    pushCapture(block.stereoBytes);
}

void Mixer::mixBlock(uint8_t* data, uint32_t byteCount, const uint32_t* packetSizes, uint32_t packetCount) {
    // Blocks are mixed one at a time: the working buffers are shared.
    if (mixing_.test_and_set(std::memory_order_acquire)) {
        overlapping_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const bool mono = micIsMono();
    if (!fitsWorkingBuffers(byteCount, mono)) {
        blocksSkipped_.fetch_add(1, std::memory_order_relaxed);
        // The flag is also cleared on this early return; otherwise every later block would count
        // as overlapping.
        mixing_.clear(std::memory_order_release);
        return;
    }
    const uint32_t stereoBytes = mono ? 2 * byteCount : byteCount;
    // Example, using the 4-byte stereo frame and 12-byte six-channel frame that the fit check
    // describes: mono byteCount 96 gives stereoBytes 192. That is 48 frames, which gives 576
    // working bytes.
    const BlockSize block{stereoBytes / kStereoFrameBytes, stereoBytes, stereoBytes / kStereoFrameBytes * kFrameBytes};
    MixerTap* tap = tap_.load(std::memory_order_acquire);
    const auto rate = static_cast<uint32_t>(device_.currentRate.load(std::memory_order_relaxed));

    // The order matters. Routing is decided first. The sources are filled before mixSources. The
    // destinations are delivered after it. The headphone stereo is written before it is queued.
    const bool linkRunning = routeBlock();
    int16_t* mic = reinterpret_cast<int16_t*>(data);
    applyMicrophoneGain(mic, byteCount / 2);
    clearWorkingBuffers(block);
    spreadMicrophone(mic, block, mono);
    takeLinkPlayback(linkRunning, block);
    takeRender(block, tap, rate);
    mixSources(block);
    deliverLinkCapture(linkRunning, block);
    deliverRecording(block, tap, rate);
    writeHeadphones(block.frames);
    queueHeadphoneBlock(block.stereoBytes, packetSizes, packetCount, mono);
    blocksMixed_.fetch_add(1, std::memory_order_relaxed);
    mixing_.clear(std::memory_order_release);

    // The mixing flag is already released here, so the engine is kicked outside the mixing
    // section.
    if (PlaybackEngine* engine = playback_.load()) engine->submitIdle();
}

MixerStatistics Mixer::statistics() const {
    // Each counter is loaded separately, so the set does not describe one single moment.
    return MixerStatistics{blocksMixed_.load(), blocksSkipped_.load(), headphoneDropped_.load(), linkDropped_.load(),
                           linkPlaybackMissing_.load(), overlapping_.load(), linkResyncs_.load(),
                           linkFramesDropped_.load()};
}

} // namespace headset::driver
