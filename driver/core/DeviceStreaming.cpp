#include "core/DeviceStreaming.h"

#include "core/DeviceContext.h"

namespace driver {

void DeviceStreaming::createEngines() { enginesCreated_ = true; }

void DeviceStreaming::startEngines() {
    if (!enginesCreated_ || device_.singleInterface()) return;
    if (!enginesRunning_.exchange(true)) ++engineStarts_;
}

void DeviceStreaming::stopEngines() { enginesRunning_ = false; }

void DeviceStreaming::createControlFilter() { controlFilter_ = true; }

void DeviceStreaming::createMainFilter(int32_t rate) { mainFilterRate_ = rate; }

void DeviceStreaming::replaceMainFilter(int32_t rate) { mainFilterRate_ = rate; }

} // namespace driver
