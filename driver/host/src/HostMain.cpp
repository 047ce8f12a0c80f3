// brimvolta-velorcn: the driver host. Runs the driver on a software headset
// and serves it to other processes over Unix sockets (see HostServer).
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/HostOptions.h"
#include "host/HostServer.h"
#include "kernel/KernelLog.h"

using namespace headset;

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string error;
    if (!options.parse(std::vector<std::string>(argv + 1, argv + argc), error)) {
        std::fprintf(stderr, "brimvolta-velorcn: %s\n%s", error.c_str(), host::HostOptions::usage());
        return 2;
    }
    if (options.help) {
        std::fputs(host::HostOptions::usage(), stdout);
        return 0;
    }
    // The shutdown signals are taken by the event loop's signalfd: blocked
    // here, before any thread starts, so every thread inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    kernel::setKernelLogLevel(kernel::LogLevel::Warning);

    host::HostServer server(std::move(options));
    return server.run();
}
