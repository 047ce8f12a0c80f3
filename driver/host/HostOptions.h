#pragma once
// The host's command line.
#include <string>
#include <vector>

namespace host {

struct HostOptions {
    std::string model = "k3";
    std::string microphone = "silence";   // silence | sine:HZ[:DBFS] | wav:PATH | impulse[:PERIOD_MS]
    std::string headphones = "null";      // null | wav:PATH | probe
    std::string probeTap;                 // "" | render | capture: a pin stream the latency probe watches
    std::string probeAfterMs = "0";       // the probe counts impulses sent from this time on
    std::string stateDir;                 // registry files
    std::string runtimeDir;               // where devices are published
    bool help = false;

    // False with a reason for an unknown option, a missing value or a value
    // that does not parse. Defaults for the folders come from the
    // environment when the options leave them out.
    bool parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};

// What --mic and --headphones ask for, parsed.
struct MicrophoneChoice {
    enum class Kind { Silence, Sine, Wav, Impulse } kind = Kind::Silence;
    double frequencyHz = 0;
    double periodMs = 250;   // impulse
    double levelDbfs = -12;
    std::string path;
    bool parse(const std::string& text);
};

struct HeadphoneChoice {
    enum class Kind { Null, Wav, Probe } kind = Kind::Null;
    std::string path;
    bool parse(const std::string& text);
};

} // namespace host
