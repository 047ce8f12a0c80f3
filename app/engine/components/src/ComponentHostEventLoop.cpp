// The event loop the application lends to its component plug-ins
// (HostEventLoop.h): their descriptors join the application's own message
// loop, which blocks until one of them is readable. Without it each
// plug-in binary would run a thread of its own that looks for messages
// every millisecond.
#include <juce_events/juce_events.h>

#include "HostEventLoop.h"

namespace {

void watch(int fd, void (*ready)(void*, int), void* context)
{
    juce::LinuxEventLoop::registerFdCallback(fd, [ready, context](int readable) { ready(context, readable); });
}

void unwatch(int fd)
{
    juce::LinuxEventLoop::unregisterFdCallback(fd);
}

constexpr HeadsetHostEventLoop kLoop{kHeadsetHostEventLoopVersion, &watch, &unwatch};

} // namespace

// Exported from the executable (see the library's link options) so that a
// plug-in finds it with dlsym.
extern "C" __attribute__((visibility("default"))) const HeadsetHostEventLoop* headsetHostEventLoop(void)
{
    return juce::MessageManager::existsAndIsCurrentThread() ? &kLoop : nullptr;
}
