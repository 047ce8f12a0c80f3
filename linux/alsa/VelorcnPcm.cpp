#include "VelorcnPcm.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace headset::alsaplugin {

namespace {

constexpr uint32_t kBytesPerFrame = FrameRing::kBytesPerFrame;
// Up to this many periods in the buffer; the pin holds up to 16 of them.
constexpr unsigned kMaxPeriods = 64;

// Interleaved S16 stereo at `offset` in the application's areas, or null
// when the areas are laid out otherwise (then copied sample by sample).
uint8_t* contiguous(const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset) {
    if (areas[0].step != 32 || areas[1].addr != areas[0].addr || areas[1].first != areas[0].first + 16 ||
        areas[0].first % 8 != 0)
        return nullptr;
    return static_cast<uint8_t*>(areas[0].addr) + areas[0].first / 8 + offset * kBytesPerFrame;
}

int16_t* sampleAt(const snd_pcm_channel_area_t& a, snd_pcm_uframes_t frame) {
    return reinterpret_cast<int16_t*>(static_cast<uint8_t*>(a.addr) + (a.first + frame * a.step) / 8);
}

} // namespace

const snd_pcm_ioplug_callback_t VelorcnPcm::kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = start;
    c.stop = stop;
    c.pointer = pointer;
    c.transfer = transfer;
    c.close = close;
    c.hw_params = hwParams;
    c.sw_params = swParams;
    c.prepare = prepare;
    c.drain = drain;
    c.pause = pause;
    c.poll_revents = pollRevents;
    c.delay = delay;
    c.dump = dump;
    return c;
}();

int VelorcnPcm::create(snd_pcm_t** pcm, const char* name, const Options& options, snd_pcm_stream_t stream,
                       int mode) {
    const std::string runtimeDir = EndpointLocator::runtimeDir(options.runtimeDir);
    Endpoint endpoint;
    std::string error;
    if (!EndpointLocator::locate(runtimeDir, endpoint, error)) {
        SNDERR("velorcn: %s", error.c_str());
        return -ENODEV;
    }
    auto* self = new (std::nothrow) VelorcnPcm(stream == SND_PCM_STREAM_PLAYBACK ? PinStream::Direction::Playback
                                                                                 : PinStream::Direction::Capture);
    if (!self) return -ENOMEM;
    if (const int r = self->stream_.open(endpoint, error); r < 0) {
        SNDERR("velorcn: %s", error.c_str());
        delete self;
        return r;
    }
    snd_pcm_ioplug_t& io = self->io_;
    io.version = SND_PCM_IOPLUG_VERSION;
    io.name = "Headset endpoint (velorcn)";
    io.callback = &kCallbacks;
    io.private_data = self;
    io.poll_fd = self->stream_.pollFd();
    io.poll_events = POLLIN;
    io.mmap_rw = 0;
    // The pointer runs through ALSA's whole boundary, so a poll that
    // sleeps a full buffer still sees every frame played.
    io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    if (const int r = snd_pcm_ioplug_create(&io, name, stream, mode); r < 0) {
        delete self;
        return r;
    }
    if (const int r = self->setConstraints(options.periodUnitMs); r < 0) {
        snd_pcm_ioplug_delete(&io); // calls close, which deletes self
        return r;
    }
    *pcm = io.pcm;
    return 0;
}

int VelorcnPcm::setConstraints(unsigned periodUnitMs) {
    const Endpoint& e = stream_.endpoint();
    // Mmap too: plug's rate converter reaches its slave through mmap.
    const unsigned accessList[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    const unsigned formatList[] = {SND_PCM_FORMAT_S16_LE};
    int r;
    if ((r = snd_pcm_ioplug_set_param_list(&io_, SND_PCM_IOPLUG_HW_ACCESS, 2, accessList)) < 0 ||
        (r = snd_pcm_ioplug_set_param_list(&io_, SND_PCM_IOPLUG_HW_FORMAT, 1, formatList)) < 0 ||
        (r = snd_pcm_ioplug_set_param_minmax(&io_, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2)) < 0 ||
        (r = snd_pcm_ioplug_set_param_minmax(&io_, SND_PCM_IOPLUG_HW_RATE, e.rate, e.rate)) < 0 ||
        (r = snd_pcm_ioplug_set_param_minmax(&io_, SND_PCM_IOPLUG_HW_PERIODS, 2, kMaxPeriods)) < 0)
        return r;
    // The buffer is bounded through periods x period only: a range of its
    // own leaves plug's rate converter, which scales period and buffer
    // separately, no whole number of periods to agree on.
    const unsigned maxPeriodFrames = PinStream::kMaxPeriodFrames;
    if (periodUnitMs == 0)
        return snd_pcm_ioplug_set_param_minmax(&io_, SND_PCM_IOPLUG_HW_PERIOD_BYTES, e.blockFrames * kBytesPerFrame,
                                               maxPeriodFrames * kBytesPerFrame);
    // Periods in whole units of time: behind a rate converter, a period of
    // 20 ms is a whole number of frames at 48, 44.1, 32, 22.05, 16 and 8 kHz
    // alike, where ALSA's default of a quarter of 500 ms is not.
    const unsigned unitFrames = std::max(e.rate / 1000 * periodUnitMs + e.rate % 1000 * periodUnitMs / 1000,
                                         e.blockFrames);
    std::vector<unsigned> sizes;
    for (unsigned frames = unitFrames; frames <= maxPeriodFrames; frames += unitFrames)
        sizes.push_back(frames * kBytesPerFrame);
    if (sizes.empty()) return -EINVAL;
    return snd_pcm_ioplug_set_param_list(&io_, SND_PCM_IOPLUG_HW_PERIOD_BYTES, static_cast<unsigned>(sizes.size()),
                                         sizes.data());
}

void VelorcnPcm::disconnected() {
    snd_pcm_ioplug_set_state(&io_, SND_PCM_STATE_DISCONNECTED);
    if (!reported_) {
        reported_ = true;
        SNDERR("velorcn: stream ended: %s", stream_.goneReason().c_str());
    }
}

int VelorcnPcm::start(snd_pcm_ioplug_t* io) { return of(io).stream_.start(); }

int VelorcnPcm::stop(snd_pcm_ioplug_t* io) { return of(io).stream_.stop(); }

void VelorcnPcm::syncApplication(snd_pcm_ioplug_t* io) { stream_.syncApplication(io->appl_ptr); }

snd_pcm_sframes_t VelorcnPcm::pointer(snd_pcm_ioplug_t* io) {
    VelorcnPcm& self = of(io);
    self.syncApplication(io);
    switch (self.stream_.condition(io->state == SND_PCM_STATE_RUNNING)) {
        case PinStream::Condition::Xrun: return -EPIPE;
        case PinStream::Condition::Gone: self.disconnected(); break;
        case PinStream::Condition::Fine: break;
    }
    return static_cast<snd_pcm_sframes_t>(self.stream_.hwFrames());
}

snd_pcm_sframes_t VelorcnPcm::transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    VelorcnPcm& self = of(io);
    uint8_t* data = contiguous(areas, offset);
    self.syncApplication(io); // the data goes where ALSA's pointer is
    if (self.playback()) {
        if (data) return self.stream_.write(data, static_cast<uint32_t>(size));
        // Gather into a frame at a time (unusual layouts only).
        snd_pcm_uframes_t done = 0;
        for (; done < size; ++done) {
            int16_t frame[2] = {*sampleAt(areas[0], offset + done), *sampleAt(areas[1], offset + done)};
            const long r = self.stream_.write(reinterpret_cast<uint8_t*>(frame), 1);
            if (r < 0) return done ? static_cast<snd_pcm_sframes_t>(done) : r;
            if (r == 0) break;
        }
        return static_cast<snd_pcm_sframes_t>(done);
    }
    if (data) return self.stream_.peek(data, static_cast<uint32_t>(size));
    std::vector<int16_t> frames(2 * size);
    const long got = self.stream_.peek(reinterpret_cast<uint8_t*>(frames.data()), static_cast<uint32_t>(size));
    for (long k = 0; k < got; ++k) {
        *sampleAt(areas[0], offset + k) = frames[2 * k];
        *sampleAt(areas[1], offset + k) = frames[2 * k + 1];
    }
    return got;
}

int VelorcnPcm::close(snd_pcm_ioplug_t* io) {
    delete &of(io);
    return 0;
}

int VelorcnPcm::hwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
    return of(io).stream_.configure(static_cast<uint32_t>(io->buffer_size), static_cast<uint32_t>(io->period_size));
}

int VelorcnPcm::swParams(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params) {
    VelorcnPcm& self = of(io);
    snd_pcm_uframes_t stopThreshold = 0, boundary = 0, availMin = 1;
    snd_pcm_sw_params_get_stop_threshold(params, &stopThreshold);
    snd_pcm_sw_params_get_boundary(params, &boundary);
    snd_pcm_sw_params_get_avail_min(params, &availMin);
    // A threshold at or past the boundary means "never stop" (the
    // application keeps the stream running through underruns).
    self.stream_.setThresholds(availMin, boundary && stopThreshold >= boundary ? 0 : stopThreshold, boundary);
    return 0;
}

int VelorcnPcm::prepare(snd_pcm_ioplug_t* io) {
    VelorcnPcm& self = of(io);
    const int r = self.stream_.prepare();
    if (r == -ENODEV) self.disconnected();
    return r;
}

int VelorcnPcm::drain(snd_pcm_ioplug_t* io) {
    VelorcnPcm& self = of(io);
    const int r = self.stream_.drain(io->nonblock);
    if (r == -ENODEV) self.disconnected();
    return r;
}

int VelorcnPcm::pause(snd_pcm_ioplug_t* io, int enable) { return of(io).stream_.pause(enable != 0); }

int VelorcnPcm::pollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents) {
    VelorcnPcm& self = of(io);
    if (nfds != 1 || pfd[0].fd != self.stream_.pollFd()) return -EINVAL;
    self.syncApplication(io);
    // The descriptor is readable exactly while the stream is ready, so its
    // own event says it; the end of the stream adds POLLERR.
    const unsigned short ready = (pfd[0].revents & POLLIN) ? (self.playback() ? POLLOUT : POLLIN) : 0;
    *revents = ready;
    if (self.stream_.condition(io->state == SND_PCM_STATE_RUNNING) == PinStream::Condition::Gone) {
        self.disconnected();
        *revents = (self.playback() ? POLLOUT : POLLIN) | POLLERR;
    }
    return 0;
}

int VelorcnPcm::delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delayp) {
    VelorcnPcm& self = of(io);
    self.syncApplication(io);
    if (self.stream_.condition(false) == PinStream::Condition::Gone) {
        self.disconnected();
        return -ENODEV;
    }
    *delayp = static_cast<snd_pcm_sframes_t>(self.stream_.delay());
    return 0;
}

void VelorcnPcm::dump(snd_pcm_ioplug_t* io, snd_output_t* out) {
    VelorcnPcm& self = of(io);
    const Endpoint& e = self.stream_.endpoint();
    snd_output_printf(out, "velorcn: headset %s pin, %u Hz, mixer block %u frames\n",
                      self.playback() ? "render" : "capture", e.rate, e.blockFrames);
    snd_output_printf(out, "  device %s\n", e.deviceFolder.c_str());
    if (io->state >= SND_PCM_STATE_SETUP) {
        snd_output_printf(out, "Its setup is:\n");
        snd_pcm_dump_setup(io->pcm, out);
    }
}

} // namespace headset::alsaplugin
