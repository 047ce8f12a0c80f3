/*
 * Implements the echo host's two ASIO callbacks as static functions that reach the live instance
 * through a file-level pointer, which the constructor sets and the destructor clears. The
 * constructor lays out six input infos followed by six output infos. Each buffer switch copies
 * input k into output k for the half it is given and counts the switch; reset requests are counted
 * on their own.
 */
#include "EchoAsioHost.h"

#include <cstring>

namespace headset::linkprobe {

using namespace driverlink;

namespace {
// ASIO callbacks are plain functions; one host exists at a time.
EchoAsioHost* current = nullptr;
// Each switch copies this many 16-bit samples per channel, the block size the latency probe passes
// to createBuffers.
constexpr int kFrames = 240;
} // namespace

EchoAsioHost::EchoAsioHost() {
    current = this;
    for (int i = 0; i < 2 * kChannels; ++i) {
        infos_[i].isInput = i < kChannels ? ASIOTrue : ASIOFalse;
        infos_[i].channelNum = i % kChannels;
    }
    callbacks_.bufferSwitch = &EchoAsioHost::bufferSwitch;
    callbacks_.asioMessage = &EchoAsioHost::asioMessage;
}

EchoAsioHost::~EchoAsioHost() { current = nullptr; }

void EchoAsioHost::bufferSwitch(AsioLong half, ASIOBool) {
    EchoAsioHost& host = *current;
    for (int k = 0; k < kChannels; ++k)
        std::memcpy(host.infos_[kChannels + k].buffers[half], host.infos_[k].buffers[half], kFrames * sizeof(int16_t));
    host.switches_.fetch_add(1);
}

AsioLong EchoAsioHost::asioMessage(AsioLong selector, AsioLong, void*, double*) {
    if (selector == kAsioResetRequest) current->resets_.fetch_add(1);
    // Every selector gets 1, including ones the host ignores.
    return 1;
}

} // namespace headset::linkprobe
