#pragma once
// The host's command line, parsed once into what the host sets up.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/ProbeTap.h"

namespace headset::softheadset {
struct HeadsetModel;
}

namespace headset::host {

// What --mic asks for.
struct MicrophoneChoice {
    enum class Kind { Silence,
                      Sine,
                      Wav,
                      Impulse } kind = Kind::Silence;
    double frequencyHz = 0;
    double periodMs = 250; // impulse
    double levelDbfs = -12;
    std::string path;
    bool parse(const std::string& text);
};

// What --headphones asks for.
struct HeadphoneChoice {
    enum class Kind { Null,
                      Wav,
                      Probe } kind = Kind::Null;
    std::string path;
    bool parse(const std::string& text);
};

struct HostOptions {
    const softheadset::HeadsetModel* model = nullptr; // --headset (k3 unless given); set by parse()
    MicrophoneChoice microphone;                      // silence | sine:HZ[:DBFS] | wav:PATH | impulse[:PERIOD_MS]
    HeadphoneChoice headphones;                       // null | wav:PATH | probe
    std::optional<ProbeTap::Watch> probeTap;          // a pin stream the latency probe also watches
    uint32_t probeAfterMs = 0;                        // the probe counts impulses sent from this time on
    std::string stateDir;                             // registry files
    std::string runtimeDir;                           // where devices are published
    bool help = false;

    // False with a reason for an unknown option, a missing value or a value
    // that does not parse. Defaults for the folders come from the
    // environment when the options leave them out.
    bool parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();

    // The latency probe runs when the microphone sends impulses, the
    // headphones listen for them or a pin stream is watched.
    bool wantsLatencyProbe() const {
        return microphone.kind == MicrophoneChoice::Kind::Impulse || headphones.kind == HeadphoneChoice::Kind::Probe ||
               probeTap.has_value();
    }
};

} // namespace headset::host
