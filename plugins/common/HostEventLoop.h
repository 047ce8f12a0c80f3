#pragma once
// The event loop an application lends to the component plug-ins it loads, so
// that a plug-in's framework messages are dispatched on the application's
// message thread when they arrive, instead of by a thread of the plug-in's own
// that looks for them every millisecond.
//
// The application exports headsetHostEventLoop() from its executable; a
// plug-in finds it with dlsym(RTLD_DEFAULT, ...) when its first processor is
// made. A host that exports nothing (any other host) leaves the plug-in on
// its framework's own message thread. Plain C, so that neither side depends
// on the other's build of the framework.
#include <stdint.h>

extern "C" {

struct HeadsetHostEventLoop {
    uint32_t version;   // kHeadsetHostEventLoopVersion
    // From now on, ready(context, fd) is called on the application's message
    // thread whenever fd is readable (or hung up), until unwatch(fd).
    // Callable from any thread.
    void (*watch)(int fd, void (*ready)(void* context, int fd), void* context);
    void (*unwatch)(int fd);
};

// Null unless called on the application's message thread: a plug-in made on
// another thread keeps its own message thread.
const HeadsetHostEventLoop* headsetHostEventLoop(void);
typedef const HeadsetHostEventLoop* (*HeadsetHostEventLoopLookup)(void);

}

constexpr uint32_t kHeadsetHostEventLoopVersion = 1;
constexpr const char* kHeadsetHostEventLoopSymbol = "headsetHostEventLoop";
