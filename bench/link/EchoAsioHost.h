#pragma once
// The smallest ASIO host: each buffer switch copies input channel k to
// output channel k, unchanged, for all six channels.
#include <atomic>

#include "driverlink/IAsio.h"

namespace headset::linkprobe {

class EchoAsioHost {
public:
    static constexpr int kChannels = 6;

    EchoAsioHost();
    ~EchoAsioHost();
    EchoAsioHost(const EchoAsioHost&) = delete;
    EchoAsioHost& operator=(const EchoAsioHost&) = delete;

    driverlink::ASIOBufferInfo* infos() { return infos_; }
    driverlink::ASIOCallbacks* callbacks() { return &callbacks_; }
    int switches() const { return switches_.load(); }
    int resetRequests() const { return resets_.load(); }

private:
    static void bufferSwitch(driverlink::AsioLong half, driverlink::ASIOBool direct);
    static driverlink::AsioLong asioMessage(driverlink::AsioLong selector, driverlink::AsioLong value, void* message,
                                            double* opt);

    driverlink::ASIOBufferInfo infos_[2 * kChannels] = {};
    driverlink::ASIOCallbacks callbacks_{};
    std::atomic<int> switches_{0};
    std::atomic<int> resets_{0};
};

} // namespace headset::linkprobe
