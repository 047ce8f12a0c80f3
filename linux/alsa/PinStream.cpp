#include "PinStream.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>

#include "protocol/PinFormat.h"
#include "protocol/ControlCodes.h"
#include "protocol/RequestLayouts.h"
#include "protocol/WireBuffer.h"

namespace headset::alsaplugin {

using protocol::NtStatus;
using protocol::host::PinMessage;
using protocol::PinId;
using protocol::PinState;
using protocol::wireValue;

namespace {

constexpr uint16_t type(PinMessage m) { return static_cast<uint16_t>(m); }
constexpr auto kReplyTimeout = std::chrono::seconds(3);
// The I/O thread looks at the device this often while streaming: a rate
// change replaces the filter under a running pin, and a stopped device
// stops taking frames without closing anything. The look is a request
// like any other; its answer comes back through the same poll.
constexpr int kDeviceCheckMs = 250;
constexpr uint32_t kQuietChecksBeforeGone = 8; // 2 s without a frame back

bool meansRemoved(NtStatus s) {
    return s == NtStatus::NoSuchDevice || s == NtStatus::DeviceRemoved || s == NtStatus::DeviceNotConnected ||
           s == NtStatus::Cancelled;
}

// The boundary ALSA wraps its pointers at: the largest buffer multiple of
// a power of two below LONG_MAX (what sw_params reports; kept as a fallback).
uint64_t boundaryFor(uint32_t bufferFrames) {
    uint64_t b = bufferFrames;
    while (b * 2 <= static_cast<uint64_t>(LONG_MAX) - bufferFrames) b *= 2;
    return b;
}

} // namespace

PinStream::PinStream(Direction direction) : direction_(direction) {}

PinStream::~PinStream() {
    // Closing the connection closes the pin at the host and returns its
    // frames there; nothing here waits for the host.
    if (quitFd_.valid() && io_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(quitFd_.get(), &one, sizeof one);
        io_.join();
    }
    connection_.close();
    control_.close();
    wakeFd_.reset();
    quitFd_.reset();
}

int PinStream::open(const Endpoint& endpoint, std::string& error) {
    endpoint_ = endpoint;
    wakeFd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    quitFd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wakeFd_ || !quitFd_) {
        error = "no eventfd";
        return -EMFILE;
    }
    if (!connection_.connect(endpoint.mainSocket, error) || !control_.connect(endpoint.controlSocket, error))
        return -ENODEV;

    const bool playback = direction_ == Direction::Playback;
    const auto format = protocol::pinformat::makePcmFormat(2, 16, endpoint.rate);
    const uint64_t id = connection_.send(type(PinMessage::PinOpen), wireValue(playback ? PinId::Render : PinId::Capture),
                                         protocol::host::kPinFormatBytes, format.data(), format.size());
    HostCompletion reply;
    if (id == 0 || connection_.receiveWithin(reply, 3000) != HostConnection::Received::One || reply.id != id) {
        error = "the driver host did not answer the pin request on " + endpoint.mainSocket;
        return -ENODEV;
    }
    const char* what = playback ? "playback" : "recording";
    if (reply.status == NtStatus::InsufficientResources) {
        error = std::string("the headset's ") + what + " endpoint is in use by another program";
        return -EBUSY;
    }
    if (reply.status == NtStatus::NoMatch) {
        const std::vector<uint8_t> own(reply.output, reply.output + reply.outputLength);
        error = std::string("the headset's ") + what + " pin now takes " + protocol::pinformat::describeFormat(own) +
                " (its rate changed while opening; open again)";
        return -EAGAIN;
    }
    if (!protocol::isSuccess(reply.status)) {
        error = std::string("the driver refused the ") + what + " pin: " + protocol::statusName(reply.status);
        return meansRemoved(reply.status) ? -ENODEV : -EIO;
    }
    io_ = std::thread([this] { runIo(); });
    return 0;
}

int PinStream::configure(uint32_t bufferFrames, uint32_t periodFrames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (streaming_) return -EBUSY;
    if (periodFrames == 0 || periodFrames > kMaxPeriodFrames || bufferFrames < periodFrames) return -EINVAL;
    ring_.resize(bufferFrames);
    periodFrames_ = periodFrames;
    stopThreshold_ = bufferFrames;
    boundary_ = boundaryFor(bufferFrames);
    silence_.assign(static_cast<size_t>(std::max<uint32_t>(endpoint_.blockFrames, 1)) * FrameRing::kBytesPerFrame, 0);
    return 0;
}

void PinStream::setThresholds(uint64_t availMin, uint64_t stopThreshold, uint64_t boundary) {
    std::lock_guard<std::mutex> guard(lock_);
    availMin_ = std::max<uint64_t>(availMin, 1);
    stopThreshold_ = stopThreshold;
    if (boundary) boundary_ = boundary;
    updateWakeup();
}

std::string PinStream::goneReason() const {
    std::lock_guard<std::mutex> guard(lock_);
    return goneReason_;
}

int PinStream::callPin(uint16_t t, uint32_t argument, uint32_t outputLength, std::unique_lock<std::mutex>& lock) {
    if (gone_) return -ENODEV;
    replyReady_ = false;
    awaitedId_ = connection_.send(t, argument, outputLength);
    if (awaitedId_ == 0) {
        markGone("the connection to the driver host broke");
        return -ENODEV;
    }
    changed_.wait_for(lock, kReplyTimeout, [this] { return replyReady_ || gone_; });
    awaitedId_ = 0;
    if (!replyReady_) {
        if (!gone_) markGone("the driver host did not answer");
        return -ENODEV;
    }
    if (protocol::isSuccess(replyStatus_)) return 0;
    if (meansRemoved(replyStatus_)) {
        markGone("the headset was removed");
        return -ENODEV;
    }
    return -EIO;
}

int PinStream::stepPinTo(PinState state, std::unique_lock<std::mutex>& lock) {
    // The pin moves one state at a time (stop, acquire, pause, run).
    while (pinState_ != state) {
        const uint32_t now = wireValue(pinState_);
        const uint32_t next = now < wireValue(state) ? now + 1 : now - 1;
        if (const int r = callPin(type(PinMessage::PinSetState), next, 8, lock); r < 0) return r;
        pinState_ = static_cast<PinState>(next);
    }
    return 0;
}

int PinStream::prepare() {
    std::lock_guard<std::mutex> call(callMutex_);
    std::unique_lock<std::mutex> lock(lock_);
    if (gone_) return -ENODEV;
    streaming_ = false;
    draining_ = false;
    padded_ = false;
    // A stop hands back every queued frame (before its own answer); they
    // belong to the old run and count for nothing.
    if (inFlightCount_ > 0)
        if (const int r = stepPinTo(PinState::Stop, lock); r < 0) return r;
    inFlightHead_ = inFlightCount_ = 0;
    queuedFrames_ = 0;
    appl_ = hw_ = sent_ = skipFrames_ = 0;
    updateWakeup();
    return stepPinTo(PinState::Pause, lock);
}

int PinStream::start() {
    std::lock_guard<std::mutex> call(callMutex_);
    std::unique_lock<std::mutex> lock(lock_);
    if (gone_) return -ENODEV;
    streaming_ = true;
    submitMore(); // queued before the pin runs, so its first block has data
    return stepPinTo(PinState::Run, lock);
}

int PinStream::stop() {
    std::lock_guard<std::mutex> call(callMutex_);
    std::unique_lock<std::mutex> lock(lock_);
    streaming_ = false;
    draining_ = false;
    if (!gone_) stepPinTo(PinState::Stop, lock);
    inFlightHead_ = inFlightCount_ = 0;
    queuedFrames_ = 0;
    updateWakeup();
    return 0;
}

int PinStream::pause(bool enable) {
    std::lock_guard<std::mutex> call(callMutex_);
    std::unique_lock<std::mutex> lock(lock_);
    // Paused, the pin leaves the mixer and keeps its frames queued.
    return stepPinTo(enable ? PinState::Pause : PinState::Run, lock);
}

int PinStream::drain(bool nonblocking) {
    if (direction_ == Direction::Capture) return 0;
    std::unique_lock<std::mutex> lock(lock_);
    if (!streaming_) {
        // Drained straight from prepared: the pin starts now.
        lock.unlock();
        if (const int r = start(); r < 0) return r;
        lock.lock();
    }
    draining_ = true;
    submitMore();
    // Done when the pin has taken everything written and the silence
    // behind it, so the last samples sit in whole mixer blocks.
    auto done = [this] { return gone_ || (hw_ >= appl_ && queuedFrames_ == 0); };
    if (nonblocking && !done()) return -EAGAIN;
    changed_.wait(lock, done);
    return gone_ ? -ENODEV : 0;
}

long PinStream::write(const uint8_t* interleaved, uint32_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (gone_) return -ENODEV;
    const uint64_t space = ring_.frames() - (appl_ - hw_);
    frames = static_cast<uint32_t>(std::min<uint64_t>(frames, space));
    ring_.write(appl_, interleaved, frames);
    appl_ += frames;
    submitMore();
    updateWakeup();
    return frames;
}

long PinStream::peek(uint8_t* interleaved, uint32_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    frames = static_cast<uint32_t>(std::min<uint64_t>(frames, hw_ - appl_));
    if (frames == 0 && gone_) return -ENODEV;
    ring_.read(appl_, interleaved, frames);
    return frames;
}

void PinStream::syncApplication(uint64_t wrappedAppl) {
    std::lock_guard<std::mutex> guard(lock_);
    if (boundary_ == 0) return;
    const uint64_t ahead = (wrappedAppl + boundary_ - appl_ % boundary_) % boundary_;
    if (ahead == 0) return;
    const bool forward = ahead <= boundary_ / 2;
    const uint64_t by = forward ? ahead : boundary_ - ahead;
    if (direction_ == Direction::Capture) {
        if (forward)
            appl_ += std::min(by, hw_ - appl_); // read, or an mmap commit
        else
            appl_ -= std::min(by, ring_.frames() - (hw_ - appl_)); // rewound: read again
    } else if (forward) {
        // Skipped ahead without data: silence in its place.
        const uint64_t n = std::min<uint64_t>(by, ring_.frames() - (appl_ - hw_));
        for (uint64_t k = 0; k < n; ++k) {
            static const uint8_t quiet[FrameRing::kBytesPerFrame] = {};
            ring_.write(appl_ + k, quiet, 1);
        }
        appl_ += n;
    } else {
        // Rewound. What is still here is simply written again; what the
        // pin already has plays anyway: it stops counting (so ALSA's
        // pointers and ours agree again) and the delay says it is there.
        const uint64_t unsent = appl_ - sent_;
        const uint64_t back = std::min(by, appl_ - hw_);
        appl_ -= back;
        if (back > unsent) {
            skipFrames_ += back - unsent;
            sent_ = appl_;
        }
    }
    submitMore(); // room freed (capture) or data added (playback)
    updateWakeup();
}

uint64_t PinStream::hwFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return boundary_ ? hw_ % boundary_ : hw_;
}

uint64_t PinStream::availLocked() const {
    if (direction_ == Direction::Playback) return ring_.frames() - (appl_ - hw_);
    return hw_ - appl_;
}

uint64_t PinStream::avail() const {
    std::lock_guard<std::mutex> guard(lock_);
    return availLocked();
}

int64_t PinStream::delay() const {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t block = endpoint_.blockFrames;
    if (direction_ == Direction::Playback)
        return static_cast<int64_t>(appl_ - hw_ + skipFrames_) + (streaming_ ? 2 * static_cast<int64_t>(block) : 0);
    return static_cast<int64_t>(hw_ - appl_) + (streaming_ ? block : 0);
}

PinStream::Condition PinStream::condition(bool running) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (gone_) return Condition::Gone;
    if (running && stopThreshold_ && availLocked() >= stopThreshold_) return Condition::Xrun;
    return Condition::Fine;
}

void PinStream::updateWakeup() {
    const uint64_t avail = availLocked();
    const bool ready = gone_ || avail >= availMin_ || (streaming_ && stopThreshold_ && avail >= stopThreshold_);
    if (ready == signalled_) return;
    uint64_t count = 1;
    [[maybe_unused]] ssize_t n = ready ? ::write(wakeFd_.get(), &count, sizeof count) : ::read(wakeFd_.get(), &count, sizeof count);
    signalled_ = ready;
}

void PinStream::markGone(const std::string& reason) {
    if (!gone_) goneReason_ = reason;
    gone_ = true;
    streaming_ = false;
    changed_.notify_all();
    updateWakeup();
}

void PinStream::submitMore() {
    if (!streaming_ || gone_) return;
    while (inFlightCount_ < protocol::host::kMaxPinFramesInFlight && submitOne()) {
    }
}

bool PinStream::submitOne() {
    InFlight entry;
    if (direction_ == Direction::Playback) {
        const uint64_t pending = appl_ - sent_;
        if (pending == 0) {
            if (!draining_ || padded_) return false;
            entry.id = connection_.send(type(PinMessage::PinSubmit), 0, 0, silence_.data(), silence_.size());
            entry.frames = static_cast<uint32_t>(silence_.size() / FrameRing::kBytesPerFrame);
            entry.padding = true;
            padded_ = true;
        } else {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(pending, periodFrames_));
            // A short frame only when the pin would otherwise run dry.
            if (n < periodFrames_ && !draining_ && inFlightCount_ > 0) return false;
            const FrameRing::Pieces p = ring_.pieces(sent_, n);
            entry.id = connection_.send(type(PinMessage::PinSubmit), 0, 0, p.first, p.firstBytes, p.second,
                                        p.secondBytes);
            entry.frames = n;
            sent_ += n;
        }
    } else {
        const uint64_t room = ring_.frames() - (hw_ - appl_) - queuedFrames_;
        if (room < periodFrames_) return false;
        entry.id = connection_.send(type(PinMessage::PinSubmit), 0, periodFrames_ * FrameRing::kBytesPerFrame);
        entry.frames = periodFrames_;
    }
    if (entry.id == 0) {
        markGone("the connection to the driver host broke");
        return false;
    }
    inFlight_[(inFlightHead_ + inFlightCount_) % protocol::host::kMaxPinFramesInFlight] = entry;
    ++inFlightCount_;
    queuedFrames_ += entry.frames;
    return true;
}

void PinStream::handle(const HostCompletion& c) {
    if (c.type != type(PinMessage::PinSubmit)) {
        if (c.id == awaitedId_ && awaitedId_ != 0) {
            replyStatus_ = c.status;
            replyReady_ = true;
            changed_.notify_all();
        }
        return;
    }
    // The pin returns frames in the order it took them; one that is not at
    // the head belongs to a run already flushed.
    if (inFlightCount_ == 0 || inFlight_[inFlightHead_].id != c.id) return;
    const InFlight entry = inFlight_[inFlightHead_];
    inFlightHead_ = (inFlightHead_ + 1) % protocol::host::kMaxPinFramesInFlight;
    --inFlightCount_;
    queuedFrames_ -= entry.frames;
    if (!protocol::isSuccess(c.status)) {
        if (streaming_) markGone(meansRemoved(c.status) ? "the headset was removed" : "the pin refused a frame");
        changed_.notify_all();
        return;
    }
    if (streaming_) {
        uint32_t done;
        if (direction_ == Direction::Playback) {
            done = std::min<uint32_t>(protocol::WireReader(c.output, c.outputLength).wordOr(0, 0) /
                                          FrameRing::kBytesPerFrame,
                                      entry.frames);
            uint32_t counted = entry.padding ? 0 : done;
            const uint32_t skipped = static_cast<uint32_t>(std::min<uint64_t>(skipFrames_, counted));
            skipFrames_ -= skipped;
            hw_ += counted - skipped;
        } else {
            done = std::min<uint32_t>(static_cast<uint32_t>(c.outputLength / FrameRing::kBytesPerFrame), entry.frames);
            ring_.write(hw_, c.output, done);
            hw_ += done;
        }
        // A running pin returns a frame unfinished only when it was stopped
        // under us: the device went away.
        if (done < entry.frames && pinState_ == PinState::Run) markGone("the headset was removed");
        submitMore();
        updateWakeup();
    }
    changed_.notify_all();
}

void PinStream::deviceLost(const char* fallback) {
    // Unplugged, or the host ended: either way the device's folder is gone.
    std::error_code ec;
    markGone(std::filesystem::exists(endpoint_.deviceFolder, ec) ? fallback
                                                                 : "the headset is gone (unplugged, or its driver host stopped)");
}

void PinStream::checkDevice() {
    if (!streaming_ || gone_) {
        quietChecks_ = 0;
        return;
    }
    // A stopped device keeps its pins but takes no frames.
    if (pinState_ == PinState::Run && queuedFrames_ > 0 && hw_ == hwAtLastCheck_) {
        if (++quietChecks_ >= kQuietChecksBeforeGone) return markGone("the headset stopped taking frames");
    } else {
        quietChecks_ = 0;
    }
    hwAtLastCheck_ = hw_;
    // A rate change replaces the filter under a running pin, which then
    // streams on at the new rate: the device state tells.
    if (stateRequest_ != 0) return; // the last one has not come back yet; a busy host is not a lost one
    const auto request = protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE);
    stateRequest_ = control_.send(static_cast<uint16_t>(protocol::host::MessageType::DeviceControl),
                                  protocol::IOCTL_CONTROL, static_cast<uint32_t>(protocol::kApplicationRequestBytes),
                                  request.data(), request.size());
    if (stateRequest_ == 0) deviceLost("the driver host closed the connection");
}

void PinStream::handleDeviceState(const HostCompletion& c) {
    if (c.id != stateRequest_) return;
    stateRequest_ = 0;
    if (!streaming_ || gone_) return;
    if (meansRemoved(c.status)) return markGone("the headset was removed");
    protocol::DeviceState state;
    if (!protocol::isSuccess(c.status) || !state.decode(protocol::WireReader(c.output, c.outputLength))) return;
    if (state.sampleRate != endpoint_.rate)
        markGone("the headset changed its rate to " + std::to_string(state.sampleRate) + " Hz; open the device again");
}

void PinStream::runIo() {
    // Real-time where the system grants it (below the host's clock and
    // dispatching threads): a late wake-up here is a frame the pin misses.
    // Without the right the thread runs as it is.
    sched_param priority{};
    priority.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) - 20);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

    pollfd fds[3] = {{connection_.fd(), POLLIN, 0}, {control_.fd(), POLLIN, 0}, {quitFd_.get(), POLLIN, 0}};
    HostConnection* connections[2] = {&connection_, &control_};
    auto nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeviceCheckMs);
    for (;;) {
        bool streaming;
        {
            std::lock_guard<std::mutex> guard(lock_);
            streaming = streaming_;
        }
        int timeout = -1;
        if (streaming) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextCheck - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kDeviceCheckMs));
        }
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (fds[2].revents) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !fds[k].revents) continue;
            for (;;) {
                HostCompletion c;
                const HostConnection::Received r = connections[k]->receive(c);
                if (r == HostConnection::Received::None) break;
                std::lock_guard<std::mutex> guard(lock_);
                if (r == HostConnection::Received::Closed) {
                    deviceLost("the driver host closed the connection");
                    fds[k].fd = -1;
                    break;
                }
                if (k == 0)
                    handle(c);
                else
                    handleDeviceState(c);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (!streaming) {
            nextCheck = now + std::chrono::milliseconds(kDeviceCheckMs);
        } else if (now >= nextCheck) {
            std::lock_guard<std::mutex> guard(lock_);
            checkDevice();
            nextCheck = now + std::chrono::milliseconds(kDeviceCheckMs);
        }
    }
}

} // namespace headset::alsaplugin
