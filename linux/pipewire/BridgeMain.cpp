// velorcn-pipewire: the headset as a PipeWire sink and source, there while
// the driver host serves it.
#include <pipewire/pipewire.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Bridge.h"
#include "discovery/DeviceFolders.h"

using namespace headset;

namespace {

constexpr const char* kUsage =
    "usage: velorcn-pipewire [options]\n"
    "  --runtime-dir DIR  where the driver host publishes devices (default $VELORCN_RUNTIME_DIR,\n"
    "                     else $XDG_RUNTIME_DIR, else /tmp/velorcn-UID)\n"
    "  --pcm NAME         the ALSA PCM the nodes stream through (default velorcn_raw)\n"
    "  --help             this text\n"
    "Gives each headset the driver host serves a PipeWire sink and source named after it,\n"
    "and removes them when the headset or the host goes. SIGTERM or SIGINT ends it.\n";

} // namespace

int main(int argc, char** argv) {
    std::string runtimeDir = discovery::defaultRuntimeDir();
    std::string pcm = "velorcn_raw";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Only --runtime-dir and --pcm take a value, and a later one overrides an earlier one.
        // Anything else, including a value with no option before it, is refused with exit 2.
        std::string* target = a == "--runtime-dir" ? &runtimeDir : a == "--pcm" ? &pcm
                                                                                : nullptr;
        if (!target) {
            std::fprintf(stderr, "velorcn-pipewire: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
        // A missing or empty value is refused, so "--pcm ''" exits 2. Otherwise ++i consumes the
        // value so the loop does not read it as an option.
        if (i + 1 >= argc || !*argv[i + 1]) {
            std::fprintf(stderr, "velorcn-pipewire: option %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
        *target = argv[++i];
    }
    // PipeWire is set up only after parsing, so --help and bad options exit without touching it.
    pw_init(&argc, &argv);
    int exitCode = 0;
    {
        // The inner scope destroys the Bridge, and with it its nodes and daemon connection, before
        // pw_deinit runs.
        pwbridge::Bridge bridge(runtimeDir, pcm);
        exitCode = bridge.run();
    }
    pw_deinit();
    return exitCode;
}
