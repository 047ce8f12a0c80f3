// The application's streaming engine alone, as the footprint bench's second
// way to measure the link: MyAsio on the real driver host with a host of
// its own that copies each input to its output, from start until SIGTERM or
// SIGINT. No framework, no plug-ins, no window: what the link itself costs.
// Prints "streaming" at the first buffer switch.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <chrono>
#include <thread>

#include "driverlink/MyAsio.h"

namespace {

using namespace headset::driverlink;

constexpr int kChannels = 6;
constexpr int kFrames = 240;
ASIOBufferInfo infos[2 * kChannels] = {};
std::atomic<int> switches{0};

void bufferSwitch(AsioLong half, ASIOBool) {
    for (int k = 0; k < kChannels; ++k)
        std::memcpy(infos[kChannels + k].buffers[half], infos[k].buffers[half], kFrames * sizeof(int16_t));
    switches.fetch_add(1, std::memory_order_relaxed);
}

AsioLong asioMessage(AsioLong, AsioLong, void*, double*) { return 0; }

} // namespace

int main() {
    // The stop signals are taken by sigwait below, never delivered: blocked
    // here, before any thread starts, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    HRESULT status = S_OK;
    auto* engine = static_cast<MyAsio*>(MyAsio::createInstance(nullptr, &status));
    if (engine == nullptr || status != S_OK) return 1;
    engine->AddRef();
    if (engine->init(nullptr) != ASIOTrue) {
        std::fprintf(stderr, "link-client: no headset\n");
        engine->Release();
        return 1;
    }
    for (int i = 0; i < 2 * kChannels; ++i) {
        infos[i].isInput = i < kChannels ? ASIOTrue : ASIOFalse;
        infos[i].channelNum = i % kChannels;
    }
    ASIOCallbacks callbacks{};
    callbacks.bufferSwitch = &bufferSwitch;
    callbacks.asioMessage = &asioMessage;
    if (engine->createBuffers(infos, 2 * kChannels, kFrames, &callbacks) != ASE_OK || engine->start() != ASE_OK) {
        engine->Release();
        return 1;
    }
    for (int i = 0; i < 5000 && switches.load() == 0; ++i) // start-up only
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf(switches.load() > 0 ? "streaming\n" : "not streaming\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received); // the main thread sleeps until told to stop
    engine->stop();
    engine->disposeBuffers();
    engine->Release();
    return 0;
}
