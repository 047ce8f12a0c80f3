/*
 * Turns the host's command line into HostOptions. parse first collects each option's value as
 * text, then checks them in a fixed order (headset model, microphone, headphones, probe start,
 * probe tap) and fills in the state and runtime folders from the environment when not given.
 * MicrophoneChoice and HeadphoneChoice each parse their own spec string. The first bad value stops
 * parsing with a message in error, which the caller prints together with the usage text.
 */
#include "host/HostOptions.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "discovery/DeviceFolders.h"
#include "headset/HeadsetModel.h"

namespace headset::host {

namespace {

// strtod must consume the whole text and give a finite value: "12" and "1.5e3" pass, while "12ms",
// "" and "inf" fail.
bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// A variable set to the empty string counts as unset.
std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : "";
}

} // namespace

const char* HostOptions::usage() {
    return "usage: brimvolta-velorcn [options]\n"
           "  --headset MODEL       k1 k2 k2b k2c k3 k4 other single (default k3)\n"
           "  --mic SOURCE          silence | sine:HZ[:DBFS] | wav:PATH | impulse[:PERIOD_MS]\n"
           "                        (default silence; impulse: one -6 dBFS sample per period, 250 ms)\n"
           "  --headphones SINK     null | wav:PATH | probe (default null; probe: finds the\n"
           "                        impulses again and prints their delay when the host ends)\n"
           "  --probe-tap render|capture\n"
           "                        the latency probe also watches a pin stream at the mixer:\n"
           "                        impulses in the Windows playback count as sent (render),\n"
           "                        impulses in the recording count as heard (capture)\n"
           "  --probe-after MS      the probe counts impulses sent from MS after the start on\n"
           "  --state-dir DIR       registry files (default $XDG_STATE_HOME/velorcn or ~/.local/state/velorcn)\n"
           "  --runtime-dir DIR     where devices are published (default $VELORCN_RUNTIME_DIR, else\n"
           "                        $XDG_RUNTIME_DIR, else /tmp/velorcn-UID)\n"
           "  --help                this text\n"
           "Prints \"ready: <device folder>\" once the headset is served; SIGTERM or SIGINT shuts down.\n";
}

bool HostOptions::parse(const std::vector<std::string>& args, std::string& error) {
    // The texts as given, checked in a fixed order once all are read.
    std::string modelText = "k3", microphoneText = "silence", headphonesText = "null", probeTapText,
                probeAfterText = "0";
    // A repeated option keeps its last value; --help only sets a flag and parsing goes on, so a
    // bad option still fails even alongside --help.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            help = true;
            continue;
        }
        std::string* target = a == "--headset"       ? &modelText
                              : a == "--mic"         ? &microphoneText
                              : a == "--headphones"  ? &headphonesText
                              : a == "--probe-tap"   ? &probeTapText
                              : a == "--probe-after" ? &probeAfterText
                              : a == "--state-dir"   ? &stateDir
                              : a == "--runtime-dir" ? &runtimeDir
                                                     : nullptr;
        if (!target) {
            error = "unknown option '" + a + "'";
            return false;
        }
        // A missing or empty value is refused, as for a trailing "--mic"; a value is not checked
        // for a leading dash, so "--mic --help" takes "--help" as the microphone spec.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = "option " + a + " needs a value";
            return false;
        }
        *target = args[++i];
    }
    model = softheadset::findHeadsetModel(modelText);
    if (!model) {
        error = "no headset model '" + modelText + "'";
        return false;
    }
    if (!microphone.parse(microphoneText)) {
        error = "bad --mic '" + microphoneText + "' (silence, sine:HZ[:DBFS], wav:PATH or impulse[:PERIOD_MS])";
        return false;
    }
    if (!headphones.parse(headphonesText)) {
        error = "bad --headphones '" + headphonesText + "' (null, wav:PATH or probe)";
        return false;
    }
    // Allowed range is 0 to 3.6e6 ms, one hour; the cast drops any fraction, so 2.9 becomes 2.
    if (double ms = 0; !parseNumber(probeAfterText, ms) || ms < 0 || ms > 3.6e6) {
        error = "bad --probe-after '" + probeAfterText + "' (milliseconds)";
        return false;
    } else {
        probeAfterMs = static_cast<uint32_t>(ms);
    }
    // Empty tap text leaves probeTap unset, and no tap is attached later.
    if (probeTapText == "render") {
        probeTap = ProbeTap::Watch::RenderSends;
    } else if (probeTapText == "capture") {
        probeTap = ProbeTap::Watch::CaptureHears;
    } else if (!probeTapText.empty()) {
        error = "bad --probe-tap '" + probeTapText + "' (render or capture)";
        return false;
    }
    // XDG_STATE_HOME wins over HOME; with only HOME=/home/u set the state folder becomes
    // /home/u/.local/state/velorcn.
    if (stateDir.empty()) {
        if (const std::string s = environment("XDG_STATE_HOME"); !s.empty())
            stateDir = s + "/velorcn";
        else if (const std::string h = environment("HOME"); !h.empty())
            stateDir = h + "/.local/state/velorcn";
        else {
            error = "no --state-dir and neither XDG_STATE_HOME nor HOME is set";
            return false;
        }
    }
    // Unlike the state folder, the runtime folder always gets a default here, chosen by
    // discovery::defaultRuntimeDir.
    if (runtimeDir.empty()) runtimeDir = discovery::defaultRuntimeDir();
    return true;
}

bool MicrophoneChoice::parse(const std::string& text) {
    if (text == "silence") {
        kind = Kind::Silence;
        return true;
    }
    // rfind with position 0 is a starts-with test; the path after "wav:" must be non-empty and is
    // not opened until the host sets up its sound ends.
    if (text.rfind("wav:", 0) == 0) {
        kind = Kind::Wav;
        path = text.substr(4);
        return !path.empty();
    }
    if (text.rfind("sine:", 0) == 0) {
        kind = Kind::Sine;
        const std::string rest = text.substr(5);
        const size_t colon = rest.find(':');
        // With no colon, substr(0, npos) takes the whole rest, as in "sine:440"; the frequency
        // must lie in (0, 48000].
        if (!parseNumber(rest.substr(0, colon), frequencyHz) || frequencyHz <= 0 || frequencyHz > 48000) return false;
        // A level, as in "sine:440:-12", must be finite and at most 0 dBFS; without one levelDbfs
        // keeps its prior value.
        if (colon != std::string::npos && (!parseNumber(rest.substr(colon + 1), levelDbfs) || levelDbfs > 0))
            return false;
        return true;
    }
    if (text == "impulse" || text.rfind("impulse:", 0) == 0) {
        kind = Kind::Impulse;
        // Only text longer than "impulse:" carries a period; plain "impulse" keeps periodMs as it
        // was, and a bare "impulse:" is refused on the next line.
        if (text.size() > 8 && !parseNumber(text.substr(8), periodMs)) return false;
        // The period must fall between 10 and 10000 ms, whether given or kept.
        return text != "impulse:" && periodMs >= 10 && periodMs <= 10000;
    }
    return false;
}

// Accepts "null", "probe" or "wav:" followed by a non-empty path; anything else returns false.
bool HeadphoneChoice::parse(const std::string& text) {
    if (text == "null") {
        kind = Kind::Null;
        return true;
    }
    if (text.rfind("wav:", 0) == 0) {
        kind = Kind::Wav;
        path = text.substr(4);
        return !path.empty();
    }
    if (text == "probe") {
        kind = Kind::Probe;
        return true;
    }
    return false;
}

} // namespace headset::host
