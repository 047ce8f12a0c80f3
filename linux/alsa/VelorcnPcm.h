#pragma once
// The ALSA side of the plug-in: an external I/O PCM ("ioplug") whose
// callbacks drive a PinStream. It states exactly what the pins take
// (interleaved 16-bit little-endian stereo at the device's current rate,
// read/write or mmap),
// periods no shorter than the mixer's block and no longer than a pin frame,
// and turns the stream's health into ALSA's states: an underrun or overrun
// is XRUN (-EPIPE until snd_pcm_prepare), a vanished host or headset is
// DISCONNECTED (-ENODEV).
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <string>

#include "PinStream.h"

namespace headset::alsaplugin {

class VelorcnPcm {
public:
    // The PCM's own configuration fields.
    struct Options {
        std::string runtimeDir;    // runtime_dir: where the host publishes (default: the environment's)
        unsigned periodUnitMs = 0; // period_unit_ms: periods in whole multiples of this (0: any size)
    };

    // Opens the stream and creates the ALSA PCM. 0 or a negative errno,
    // with the reason reported through SNDERR.
    static int create(snd_pcm_t** pcm, const char* name, const Options& options, snd_pcm_stream_t stream, int mode);

private:
    explicit VelorcnPcm(PinStream::Direction direction) : stream_(direction) {}
    int setConstraints(unsigned periodUnitMs);
    static VelorcnPcm& of(snd_pcm_ioplug_t* io) { return *static_cast<VelorcnPcm*>(io->private_data); }
    bool playback() const { return stream_.direction() == PinStream::Direction::Playback; }

    // ioplug callbacks.
    static int start(snd_pcm_ioplug_t* io);
    static int stop(snd_pcm_ioplug_t* io);
    static snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io);
    static snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                      snd_pcm_uframes_t offset, snd_pcm_uframes_t size);
    static int close(snd_pcm_ioplug_t* io);
    static int hwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t* params);
    static int swParams(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params);
    static int prepare(snd_pcm_ioplug_t* io);
    static int drain(snd_pcm_ioplug_t* io);
    static int pause(snd_pcm_ioplug_t* io, int enable);
    static int pollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents);
    static int delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delayp);
    static void dump(snd_pcm_ioplug_t* io, snd_output_t* out);
    static const snd_pcm_ioplug_callback_t kCallbacks;

    // Says once why the stream ended, and marks the PCM disconnected.
    void disconnected();
    // Tells the stream where ALSA's application pointer is: ALSA moves it
    // itself after a read, on an mmap commit, a rewind or a forward.
    void syncApplication(snd_pcm_ioplug_t* io);

    snd_pcm_ioplug_t io_{};
    PinStream stream_;
    bool reported_ = false; // application thread only
};

} // namespace headset::alsaplugin
