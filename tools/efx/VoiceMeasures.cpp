/*
 * Measures speech in 40 ms frames every 10 ms, and formats an effect's output measures against its
 * input's as a Markdown table row. measureVoice first takes the whole signal's RMS and peak, then
 * drops frames below 0.3 of that RMS. Kept frames add their energy and band powers (through
 * FrameSpectrum) to running sums. Frames with a clear autocorrelation peak (frameF0) also add
 * pitch and centroid. At the end the sums become dB ratios, a mean, a median and percentiles.
 */
#include "VoiceMeasures.h"

#include "dsp/FrequencyGainFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace headset::efx {

namespace {

constexpr double kFrameSeconds = 0.04, kHopSeconds = 0.01;
constexpr double kVoiceLowHz = 300, kVoiceHighHz = 3400, kUpperEdgeHz = 4500;

// f0 by normalised autocorrelation on the frame averaged down by 4 (enough
// resolution for a median in semitones, and 16 times less work).
double frameF0(const float* full, int fullLength, double fullRate, double& strength) {
    constexpr int kDown = 4;
    // Integer division drops up to three trailing samples, so a 1920-sample frame becomes 480
    // samples at a quarter of the rate.
    std::vector<float> reduced(size_t(fullLength / kDown));
    for (size_t i = 0; i < reduced.size(); ++i)
        reduced[i] = 0.25f * (full[kDown * i] + full[kDown * i + 1] + full[kDown * i + 2] + full[kDown * i + 3]);
    const float* x = reduced.data();
    const int n = int(reduced.size());
    const double rate = fullRate / kDown;
    // Lags cover 60..900 Hz. At 48 kHz the reduced rate is 12000, so lags run 13..200, and the
    // loop also stops below half the reduced length (240).
    const int minLag = int(rate / 900), maxLag = int(rate / 60);
    double best = 0;
    int bestLag = 0;
    for (int lag = minLag; lag <= maxLag && lag < n / 2; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i + lag < n; ++i) {
            xy += double(x[i]) * x[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i + lag]) * x[i + lag];
        }
        const double r = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        // best starts at 0, so only positive correlation counts, and the strict test keeps the
        // shortest lag on a tie. With no positive lag, 0 Hz and strength 0 come back.
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    strength = best;
    return bestLag > 0 ? rate / bestLag : 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1)))];
}

// Power ratio in dB; the tiny offset turns a zero ratio into about -300 dB instead of minus
// infinity.
double db(double ratio) { return 10 * std::log10(ratio + 1e-30); }

// Power spectra of frames: a power-of-two window at least one frame long,
// Hann-windowed, zero-padded past the frame.
class FrameSpectrum {
public:
    FrameSpectrum(int frame, double rate) : frame(frame), binHz(0) {
        uint32_t log2Size = 0;
        while ((1 << log2Size) < frame)
            ++log2Size;
        filter.prepare(log2Size);
        binHz = rate / filter.size();
        // Hann taper over the frame's samples only; the window stays zero beyond them, so the
        // zero-padded tail adds nothing.
        window.assign(filter.size(), 0.0f);
        for (int i = 0; i < frame; ++i)
            window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (frame - 1)));
        padded.assign(filter.size(), 0.0f);
        power.assign(filter.bins(), 0.0f);
    }
    void analyse(const float* x) {
        std::copy(x, x + frame, padded.begin());
        filter.analyse(padded.data(), window.data());
        filter.powerSpectrum(power.data());
    }
    // Sums the bins whose frequency k * binHz falls in [lowHz, highHz). Passing the sample rate as
    // highHz takes every bin above lowHz.
    double band(double lowHz, double highHz) const {
        double sum = 0;
        for (size_t k = 0; k < power.size(); ++k)
            if (double(k) * binHz >= lowHz && double(k) * binHz < highHz)
                sum += power[k];
        return sum;
    }
    double centroid(double limitHz) const {
        double weighted = 0, sum = 0;
        for (size_t k = 1; k < power.size() && double(k) * binHz < limitHz; ++k) {
            weighted += double(k) * binHz * power[k];
            sum += power[k];
        }
        return sum > 0 ? weighted / sum : 0;
    }
    // A full-scale sine's power in one frame: the reference of 0 dB.
    double fullScaleSine() const {
        double w = 0;
        for (float v : window)
            w += v;
        return w * w / 4;
    }

private:
    int frame;
    double binHz;
    headset::dsp::FrequencyGainFilter filter;
    std::vector<float> window, padded, power;
};

} // namespace

double semitones(double to, double from) { return to > 0 && from > 0 ? 12.0 * std::log2(to / from) : 0.0; }

VoiceMeasures measureVoice(const std::vector<float>& signal, double rate) {
    VoiceMeasures m;
    const int frame = int(kFrameSeconds * rate), hop = int(kHopSeconds * rate);
    double total = 0, peak = 0;
    for (float s : signal) {
        total += double(s) * s;
        peak = std::max(peak, double(std::fabs(s)));
    }
    m.rms = signal.empty() ? 0 : std::sqrt(total / double(signal.size()));

    FrameSpectrum spectrum(frame, rate);
    std::vector<double> levels, f0s;
    double speechEnergy = 0, centroidSum = 0, below = 0, voice = 0, edge = 0, above = 0;
    for (size_t start = 0; start + size_t(frame) <= signal.size(); start += size_t(hop)) {
        const float* x = signal.data() + start;
        double e = 0;
        for (int i = 0; i < frame; ++i)
            e += double(x[i]) * x[i];
        const double level = std::sqrt(e / frame);
        // With a whole-signal RMS of 0.1, for example, frames under 0.03 are skipped; level <= 0
        // also keeps log10 away from zero.
        if (level < m.rms * 0.3 || level <= 0)
            continue; // pauses and quiet consonants
        ++m.speechFrames;
        speechEnergy += e;
        levels.push_back(20 * std::log10(level));
        spectrum.analyse(x);
        below += spectrum.band(0, kVoiceLowHz);
        voice += spectrum.band(kVoiceLowHz, kVoiceHighHz);
        edge += spectrum.band(kVoiceHighHz, kUpperEdgeHz);
        above += spectrum.band(kUpperEdgeHz, rate);
        double strength = 0;
        const double f0 = frameF0(x, frame, rate, strength);
        // Weakly periodic frames count as speech but not as voiced, so they add no pitch or
        // centroid.
        if (strength < 0.5)
            continue;
        f0s.push_back(f0);
        ++m.voicedFrames;
        centroidSum += spectrum.centroid(8000);
    }
    m.medianF0 = percentile(f0s, 0.5);
    m.centroid = m.voicedFrames > 0 ? centroidSum / m.voicedFrames : 0;
    // Each band and the voice band sum over the same frames, so the frame count cancels in the
    // ratio.
    m.belowVoiceDb = db(below / voice);
    m.upperEdgeDb = db(edge / voice);
    m.aboveVoiceDb = db(above / voice);
    // Mean voice-band power per speech frame against the full-scale sine; -300 without speech
    // frames, close to what db gives for zero.
    m.voiceBandDb = m.speechFrames > 0 ? db(voice / m.speechFrames / spectrum.fullScaleSine()) : -300;
    // RMS over speech frames only, while the peak comes from the whole signal, so pauses do not
    // lower the crest factor.
    const double speechRms = m.speechFrames > 0 ? std::sqrt(speechEnergy / (double(m.speechFrames) * frame)) : 0;
    m.crestDb = speechRms > 0 ? 20 * std::log10(peak / speechRms) : 0;
    m.dynamicRangeDb = percentile(levels, 0.9) - percentile(levels, 0.3);
    return m;
}

// Column order must match the format in tableRow; centroid and dynamic range are not shown.
std::string tableHeader() {
    return "| effect | f0 (Hz) | pitch (semitones) | below 300 Hz (dB) | 3.4-4.5 kHz (dB) | above 4.5 kHz (dB) "
           "| voice band (dB) | crest factor (dB) | latency (ms) |\n"
           "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
}

std::string tableRow(const std::string& name, int latencySamples, double rate, const VoiceMeasures& input,
                     const VoiceMeasures& output) {
    char row[512];
    // Voice band is printed as output minus input. Latency goes to ms, so 480 samples at 48 kHz
    // print 10.0.
    std::snprintf(row, sizeof row, "| %s | %.0f | %+.1f | %.1f | %.1f | %.1f | %+.1f | %.1f | %.1f |\n", name.c_str(),
                  output.medianF0, semitones(output.medianF0, input.medianF0), output.belowVoiceDb,
                  output.upperEdgeDb, output.aboveVoiceDb, output.voiceBandDb - input.voiceBandDb, output.crestDb,
                  1000.0 * latencySamples / rate);
    return row;
}

} // namespace headset::efx
