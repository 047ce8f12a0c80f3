#pragma once
// The host's latency probe report ("latency probe: sent S, heard H, delay
// min A median B max C frames at R Hz", printed when the host ends), read
// back from its log, and shown as a table cell.
#include <optional>
#include <string>

namespace headset::realhost {

struct LatencyReport {
    unsigned long long sent = 0, heard = 0;
    unsigned minimum = 0, median = 0, maximum = 0; // sample frames
    unsigned sampleRate = 0;

    static std::optional<LatencyReport> fromHostLog(const std::string& log);
    // "720 (15.0 ms)", "816 (17.0 ms), 816..864", "... [9 of 12]" when more
    // than one impulse went unheard, "nothing heard".
    std::string cell() const;
};

} // namespace headset::realhost
