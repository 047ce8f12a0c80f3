// A plug-in library that takes down the process that loads it: what the
// plug-in scan must survive.
#include <csignal>

__attribute__((constructor)) static void crashOnLoad() {
    std::raise(SIGSEGV);
}

extern "C" __attribute__((visibility("default"))) void* GetPluginFactory() {
    return nullptr;
}
