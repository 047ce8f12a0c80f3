/*
 * Builds what the workbench tests share: a component holder whose factory returns an
 * OffsetComponent for every slot, effect files sealed with GraphFileCipher, two graph documents
 * between the internal microphone and output nodes, and a pitch estimator. Effects are written to
 * folder/effect/<name>.efx, and the estimator takes the median of per-frame autocorrelation
 * periods.
 */
#include "WorkbenchSupport.h"

#include "graph/GraphFileCipher.h"

#include <algorithm>
#include <cmath>

namespace headset::workbench_test {

std::unique_ptr<components::ComponentPlugins> makeOffsetHolder() {
    // The factory ignores the slot, description, rate and block it is given.
    auto holder = std::make_unique<components::ComponentPlugins>(
        [](components::ComponentSlot, const juce::PluginDescription&, double,
           int) -> std::unique_ptr<juce::AudioPluginInstance> { return std::make_unique<OffsetComponent>("stand-in"); });
    holder->loadComponentPlugins(juce::File("/nowhere"));
    return holder;
}

void writeEffect(const juce::File& folder, const graph::GraphFileKey& key, const juce::String& name,
                 const juce::String& plainDocument) {
    // A slash in the name becomes a subfolder, so the parent directory is created first. JUCE's
    // createDirectory also creates any missing parents.
    const auto file = folder.getChildFile("effect").getChildFile(name + ".efx");
    file.getParentDirectory().createDirectory();
    const auto sealed = graph::GraphFileCipher(key).encrypt(plainDocument);
    // Any existing file of that name is replaced.
    file.replaceWithData(sealed.getData(), sealed.getSize());
}

// uid 1 is the input node at the top and uid 2 the output node at the bottom. Both documents reuse
// these ids in their connections.
static const char* const kInputOutput =
    "<FILTER uid=\"1\" x=\"0.5\" y=\"0.05\"><PLUGIN name=\"麦克风声音\" format=\"Internal\"/></FILTER>"
    "<FILTER uid=\"2\" x=\"0.5\" y=\"0.95\"><PLUGIN name=\"输出到播放或录音\" format=\"Internal\"/></FILTER>";

juce::String passThroughDocument() {
    // Input channel 0 is wired to output channels 0 and 1.
    return juce::String::fromUTF8("<FILTERGRAPH>") + juce::String::fromUTF8(kInputOutput) +
           "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"0\"/>"
           "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"1\"/></FILTERGRAPH>";
}

juce::String voiceChangerDocument() {
    // Node uid 3 sits in between: mono input to both of its inputs, and its two outputs to the two
    // outputs.
    return juce::String::fromUTF8("<FILTERGRAPH>") + juce::String::fromUTF8(kInputOutput) + juce::String::fromUTF8("<FILTER uid=\"3\"><PLUGIN name=\"另类变声\" format=\"Internal\"/></FILTER>") +
           "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"3\" dstChannel=\"0\"/>"
           "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"3\" dstChannel=\"1\"/>"
           "<CONNECTION srcFilter=\"3\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"0\"/>"
           "<CONNECTION srcFilter=\"3\" srcChannel=\"1\" dstFilter=\"2\" dstChannel=\"1\"/></FILTERGRAPH>";
}

double tonePitch(const std::vector<float>& s, double sampleRate) {
    constexpr size_t kFrame = 4096, kHop = 2048;
    // At 48 kHz the lags run from 48 (1 kHz) to 800 (60 Hz).
    const int minLag = int(sampleRate / 1000.0), maxLag = int(sampleRate / 60.0);
    std::vector<double> periods;
    // Frames of 4096 samples step by 2048. Input shorter than 4096 gives no frames, and the
    // function returns 0.
    for (size_t start = 0; start + kFrame <= s.size(); start += kHop) {
        const float* x = s.data() + start;
        // Normalised autocorrelation r(lag) over the frame's overlap.
        std::vector<double> r(size_t(maxLag + 2), 0.0);
        double best = 0;
        for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
            double xy = 0, xx = 0, yy = 0;
            for (size_t i = 0; i + size_t(lag) < kFrame; ++i) {
                xy += double(x[i]) * x[i + size_t(lag)];
                xx += double(x[i]) * x[i];
                yy += double(x[i + size_t(lag)]) * x[i + size_t(lag)];
            }
            // A silent stretch on either side gives 0 rather than a division by zero.
            r[size_t(lag)] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
            if (lag >= minLag && lag <= maxLag)
                best = std::max(best, r[size_t(lag)]);
        }
        if (best < 0.5)
            continue; // no steady tone in this frame
        // The shortest lag at a local maximum close to the best one: the
        // period, not one of its multiples.
        for (int lag = minLag; lag <= maxLag; ++lag) {
            const double a = r[size_t(lag - 1)], b = r[size_t(lag)], c = r[size_t(lag + 1)];
            // Taking the first peak within 90% of the best one picks the period over its
            // multiples. For example, 220 Hz at 48 kHz peaks near lags 218, 436 and 654, and 218
            // is taken.
            if (b >= 0.9 * best && b >= a && b >= c) {
                const double curvature = a - 2 * b + c;
                // Parabolic interpolation refines the peak. For example, a = 0.9, b = 1.0, c =
                // 0.96 gives a curvature of -0.14 and an offset of 0.5 x (-0.06) / (-0.14), about
                // 0.21.
                const double offset = curvature < 0 ? 0.5 * (a - c) / curvature : 0.0;
                periods.push_back(lag + offset);
                break;
            }
        }
    }
    if (periods.empty())
        return 0.0;
    // This takes the upper middle period, for example 218.18, and 48000 / 218.18 gives about 220
    // Hz.
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    return sampleRate / periods[periods.size() / 2];
}

} // namespace headset::workbench_test
