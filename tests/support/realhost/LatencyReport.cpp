/*
 * Reads the host's one-line probe summary back with sscanf and formats it as a short table cell.
 */
#include "LatencyReport.h"

#include <cstdio>

namespace headset::realhost {

std::optional<LatencyReport> LatencyReport::fromHostLog(const std::string& log) {
    const size_t at = log.find("latency probe:");
    // Parsing starts at the marker, so earlier log text is ignored. All six numbers must match, or
    // nothing is returned.
    if (at == std::string::npos) return std::nullopt;
    LatencyReport r;
    if (std::sscanf(log.c_str() + at,
                    "latency probe: sent %llu, heard %llu, delay min %u median %u max %u frames at %u Hz", &r.sent,
                    &r.heard, &r.minimum, &r.median, &r.maximum, &r.sampleRate) != 6)
        return std::nullopt;
    return r;
}

std::string LatencyReport::cell() const {
    if (heard == 0) return "nothing heard";
    char text[96];
    // The median in frames becomes milliseconds: 720 at 48000 Hz gives 15.0 ms, and a zero rate
    // shows 0 ms.
    const double ms = sampleRate ? 1000.0 * median / sampleRate : 0;
    if (minimum == maximum)
        std::snprintf(text, sizeof text, "%u (%.1f ms)", median, ms);
    else
        std::snprintf(text, sizeof text, "%u (%.1f ms), %u..%u", median, ms, minimum, maximum);
    std::string s = text;
    // A single missed impulse passes without note; two or more add the heard-of-sent count.
    if (heard + 1 < sent) s += " [" + std::to_string(heard) + " of " + std::to_string(sent) + "]";
    return s;
}

} // namespace headset::realhost
