// velorctl: command-line client of the headset driver. Finds the driver's
// device among those the host publishes and sends it control requests,
// streams WAV files through its pins, and drives the host's test
// plug-and-play.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "discovery/DeviceFolders.h"

using namespace headset;

namespace headset::velorctl {

namespace {

// Both the usage listing and command lookup walk this table in order, matching the name exactly.
// Each entry pairs an argument synopsis and help text with the function run on a Session.
constexpr Command kCommands[] = {
    {"devices", "", "list the published headsets", runDevices},
    {"state", "", "device state (GET_DEVICE_STATE)", runState},
    {"mixer", "", "volumes and switches (GET_MIXER_STATE)", runMixer},
    {"set", "NAME VALUE | stop | reset-link | volume SELECTOR LEVEL",
     "change a setting; NAME: rate asiobuf usbbuf spare monitor dodge process-music close-mic close-music "
     "close-live close-inrec mic-6db lr-reverse; SELECTOR: play12 play34 playmain recmain rec12 or 1-5",
     runSet},
    {"vendor-read", "FUNCTION REQUEST VALUE INDEX", "64-byte vendor read; prints its first four bytes",
     runVendorRead},
    {"matrix", "get | set ROW COLUMN VALUE", "the routing matrix (rewritten by the mixer every block)", runMatrix},
    {"raw", "FUNCTION REQUEST VALUE INDEX LENGTH in|out [BYTE...]", "a raw control transfer", runRaw},
    {"play", "FILE.wav", "play a 16-bit WAV in the render pin's format", runPlay},
    {"record", "FILE.wav --seconds N", "record N seconds from the capture pin", runRecord},
    {"unplug", "", "pull the software headset out (surprise removal)", runUnplug},
    {"replug", "", "plug a new software headset in", runReplug},
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: velorctl [--runtime-dir DIR] COMMAND [ARGS]   (velorctl COMMAND --help for one command)\n"
                 "exit codes: 0 ok, 1 the driver refused, 2 usage, 3 no device\n");
    // Names are padded to 12 columns so the descriptions line up.
    for (const Command& c : kCommands) std::fprintf(to, "  %-12s %s\n", c.name, c.usage);
}

} // namespace

// Gives read access to the command table as a span over the static array.
std::span<const Command> commands() { return kCommands; }

} // namespace headset::velorctl

int main(int argc, char** argv) {
    using namespace headset;
    using namespace velorctl;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string runtimeDir = discovery::defaultRuntimeDir();
    size_t i = 0;
    // Options are accepted only before the command. The loop consumes leading arguments that start
    // with "--", and `--runtime-dir` without a following value is reported as an unknown option.
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--help") {
            usage(stdout);
            return kOk;
        }
        if (args[i] == "--runtime-dir" && i + 1 < args.size()) {
            runtimeDir = args[++i];
            continue;
        }
        std::fprintf(stderr, "velorctl: unknown option '%s'\n", args[i].c_str());
        usage(stderr);
        return kUsage;
    }
    // If no command is left after the options, this is a usage error with exit code 2.
    if (i >= args.size()) {
        usage(stderr);
        return kUsage;
    }
    for (const Command& c : commands()) {
        if (args[i] != c.name) continue;
        // Everything after the command name goes to the command unchanged; `--help` or `-h` counts
        // only as its first argument.
        Args rest(args.begin() + static_cast<long>(i) + 1, args.end());
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            std::printf("usage: velorctl %s %s\n  %s\n", c.name, c.usage, c.help);
            return kOk;
        }
        // The runtime folder, whether default or overridden, reaches the command only through the
        // Session.
        Session session(runtimeDir);
        return c.run(session, rest);
    }
    // A name that matches no table entry ends with exit code 2, like a bad option.
    std::fprintf(stderr, "velorctl: unknown command '%s'\n", args[i].c_str());
    usage(stderr);
    return kUsage;
}
