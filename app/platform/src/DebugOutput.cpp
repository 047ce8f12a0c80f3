/*
 * Routes debug text to one process-wide sink set at run time, or to standard error when no sink is
 * set and the VELORCN_DEBUG variable exists.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace headset::platform {
namespace {
std::mutex sinkLock;
DebugSink currentSink = nullptr;
void* currentContext = nullptr;
} // namespace

void debugOutput(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> lock(sinkLock);
    // The sink runs under the lock, so calls to it never overlap and setDebugSink waits for a
    // running call.
    if (currentSink) {
        currentSink(text, currentContext);
        return;
    }
    if (std::getenv("VELORCN_DEBUG")) std::fprintf(stderr, "%s\n", text);
}

void setDebugSink(DebugSink sink, void* context) {
    std::lock_guard<std::mutex> lock(sinkLock);
    currentSink = sink;
    currentContext = context;
}

} // namespace headset::platform
