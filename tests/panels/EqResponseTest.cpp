// The equaliser as the user hears it. The page's real controls (preset
// buttons, a band slider, the switch) are clicked and dragged through the X
// server; the real EQ component sits in the audio device manager's playback
// stage on the real driver host. A chord of fifteen tones, one at each
// band's centre, is played into the driver's playback: it travels the link
// into the application, through the EQ, and back into the software
// headphones, whose WAV file is then measured tone by tone. With the switch
// off the path is flat; with it on every tone comes out raised or lowered by
// its band's gain, and the bands left at 0 dB stay where they were.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealHostProcess.h"
#include "RealPointer.h"
#include "ToolRunner.h"
#include "eq/EqPanel.h"
#include "audiofile/WavReader.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using eq::EqPanel;
using testinput::RealPointer;

constexpr int kBands = EqPanel::bandCount;
using Curve = std::array<double, kBands>;

constexpr int kRate = 48000;
constexpr Curve kCentresHz = {40, 63, 100, 160, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 14000, 16000};
// Each tone about -30 dBFS: the chord's peaks stay under half of full scale
// with one band at +10 dB, so nothing on the way clips.
constexpr double kToneAmplitude = 0.03;
// Every played file starts with this much silence, so that each play shows
// as a run of its own in the headphones, however soon the next one starts.
constexpr double kLeadSilenceSeconds = 0.5;
constexpr double kChordSeconds = 3.0;
// Silence that ends a run: longer than the blocks a loaded machine's link has
// been seen to lose in a row (up to 0.1 s), shorter than the lead silence.
constexpr size_t kRunGapFrames = kRate / 4;
// Measured from 0.3 s after the onset (the filters have settled) to 0.1 s
// before the end, in 0.2 s windows every 50 ms. 0.2 s still parts the two
// closest tones (40 and 63 Hz) beyond the window's main lobe.
constexpr size_t kSettleFrames = kRate * 3 / 10;
constexpr size_t kEndMarginFrames = kRate / 10;
constexpr size_t kWindowFrames = kRate / 5;
constexpr size_t kWindowHop = kRate / 20;
// A window counts only when the fifteen tones explain it to this much below
// its energy (clean windows come out near -72 dB): a block the link lost or
// skipped on a loaded machine leaves a far larger residue, and is not the
// equaliser's doing. At least this many clean windows per run.
constexpr double kCleanResidueDb = -50.0;
constexpr size_t kLeastCleanWindows = 3;
// The component meets its sliders at the band centres within 0.001 dB (its
// own accuracy benchmark, for every setting within +-10 dB); the path's
// 16-bit ends and the estimate add well under that again (misses measured up
// to 0.0004 dB). The margin above both keeps a loaded machine from mattering.
constexpr double kToleranceDb = 0.05;

constexpr Curve kFlat{};
// The test's preset file: game raises 1 kHz alone, pro is flat, primary a
// curve with steps between neighbours in both directions.
constexpr Curve kOneBand = {0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
constexpr Curve kCurve = {-6, -3, 0, 4, 7, 4, 0, -4, -8, -4, 2, 6, 9, 5, -2};

juce::String presetRow(const char* tag, const Curve& gains) {
    juce::String row = juce::String("  <") + tag + ">";
    for (double g : gains) row << "<b>" << static_cast<int>(g) << "</b>";
    return row + "</" + tag + ">\n";
}

juce::String presetFile() {
    return "<?xml version=\"1.0\"?>\n<presets>\n" + presetRow("GAME", kOneBand) + presetRow("pro", kFlat) +
           presetRow("primary", kCurve) + "  <rock/><popular/><bass/>\n</presets>\n";
}

// Lead silence, then the fifteen tones together in both channels, faded in
// and out over 10 ms. Phases spread quadratically keep the chord's peaks low.
bool writeChord(const juce::File& file) {
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), kRate, 2, 16, {}, 0));
    if (!writer) return false;
    const int lead = static_cast<int>(kLeadSilenceSeconds * kRate);
    const int chord = static_cast<int>(kChordSeconds * kRate);
    const int fade = kRate / 100;
    juce::AudioBuffer<float> audio(2, lead + chord);
    audio.clear();
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < chord; ++i) {
        double sum = 0.0;
        for (int b = 0; b < kBands; ++b)
            sum += std::sin(twoPi * kCentresHz[size_t(b)] * i / kRate + juce::MathConstants<double>::pi * b * b / kBands);
        const double envelope = std::min({1.0, double(i) / fade, double(chord - 1 - i) / fade});
        for (int ch = 0; ch < 2; ++ch) audio.setSample(ch, lead + i, float(kToneAmplitude * envelope * sum));
    }
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// The stretches of sound in the headphones, [begin, end) in frames,
// separated by at least kRunGapFrames of silence.
std::vector<std::pair<size_t, size_t>> soundRuns(const audiofile::WavAudio& audio) {
    std::vector<std::pair<size_t, size_t>> runs;
    size_t lastLoud = 0;
    bool inRun = false;
    for (size_t f = 0; f < audio.frameCount(); ++f) {
        bool loud = false;
        for (size_t ch = 0; ch < audio.channels; ++ch) loud = loud || std::abs(audio.samples[f * audio.channels + ch]) > 100;
        if (loud) {
            if (!inRun || f - lastLoud > kRunGapFrames) runs.push_back({f, f + 1});
            inRun = true;
            lastLoud = f;
            runs.back().second = f + 1;
        }
    }
    return runs;
}

double decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

// Per channel and band, the level of each tone relative to the played tone, in dB.
using Levels = std::array<Curve, 2>;

// One window [from, from + kWindowFrames) of the headphones, both channels:
// each tone's complex amplitude from the samples under a 4-term
// Blackman-Harris window projected onto its frequency (the side lobes, -92 dB,
// keep the other tones out), and how much of the window the fifteen tones
// leave unexplained (window-weighted residue over energy, in dB).
struct WindowFit {
    Levels levels{};
    double residueDb = 0.0;
};

WindowFit fitWindow(const audiofile::WavAudio& audio, size_t from) {
    static const std::vector<double> window = [] {
        std::vector<double> w(kWindowFrames);
        const double step = 2.0 * juce::MathConstants<double>::pi / double(kWindowFrames - 1);
        for (size_t n = 0; n < kWindowFrames; ++n)
            w[n] = 0.35875 - 0.48829 * std::cos(step * n) + 0.14128 * std::cos(2 * step * n) -
                   0.01168 * std::cos(3 * step * n);
        return w;
    }();
    static const double windowSum = std::accumulate(window.begin(), window.end(), 0.0);
    WindowFit fit;
    double residue = 0.0, energy = 0.0;
    std::vector<double> explained(kWindowFrames);
    for (size_t ch = 0; ch < 2; ++ch) {
        const auto sample = [&](size_t n) { return audio.samples[(from + n) * audio.channels + ch] / 32768.0; };
        std::fill(explained.begin(), explained.end(), 0.0);
        for (int b = 0; b < kBands; ++b) {
            const double w0 = 2.0 * juce::MathConstants<double>::pi * kCentresHz[size_t(b)] / kRate;
            const std::complex<double> step = std::polar(1.0, -w0);
            std::complex<double> phasor = 1.0, sum = 0.0;
            for (size_t n = 0; n < kWindowFrames; ++n, phasor *= step) sum += window[n] * sample(n) * phasor;
            const std::complex<double> amplitude = 2.0 * sum / windowSum;
            fit.levels[ch][size_t(b)] = decibels(std::abs(amplitude) / kToneAmplitude);
            phasor = 1.0;
            for (size_t n = 0; n < kWindowFrames; ++n, phasor *= step) explained[n] += (amplitude * std::conj(phasor)).real();
        }
        for (size_t n = 0; n < kWindowFrames; ++n) {
            const double r = sample(n) - explained[n];
            residue += window[n] * r * r;
            energy += window[n] * sample(n) * sample(n);
        }
    }
    fit.residueDb = 10.0 * std::log10(std::max(residue, 1e-30) / std::max(energy, 1e-30));
    return fit;
}

// The run's levels: per tone the median over its clean windows; nothing when
// fewer than kLeastCleanWindows are clean.
std::optional<Levels> measureRun(const audiofile::WavAudio& audio, std::pair<size_t, size_t> run, size_t& clean,
                                 size_t& windows) {
    std::vector<Levels> cleanFits;
    windows = 0;
    for (size_t from = run.first + kSettleFrames; from + kWindowFrames + kEndMarginFrames <= run.second;
         from += kWindowHop, ++windows) {
        const WindowFit fit = fitWindow(audio, from);
        if (fit.residueDb < kCleanResidueDb) cleanFits.push_back(fit.levels);
    }
    clean = cleanFits.size();
    if (clean < kLeastCleanWindows) return std::nullopt;
    Levels levels{};
    std::vector<double> perWindow(clean);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t b = 0; b < size_t(kBands); ++b) {
            for (size_t k = 0; k < clean; ++k) perWindow[k] = cleanFits[k][ch][b];
            std::nth_element(perWindow.begin(), perWindow.begin() + long(clean / 2), perWindow.end());
            levels[ch][b] = perWindow[clean / 2];
        }
    return levels;
}

// The outputs the graph would fill (the microphone's return) stay silent;
// counts blocks so the test knows the device streams.
class SilentGraph final : public juce::AudioIODeviceCallback {
public:
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch]) juce::FloatVectorOperations::clear(outputs[ch], numSamples);
        blocks.fetch_add(1);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    std::atomic<int> blocks{0};
};

class EqResponseTest : public panelstest::PanelFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.start({"--headphones", "wav:" + phonesPath()})) << host.log();
        ASSERT_EQ(host.velorctl({"set", "process-music", "1"}).exitCode, 0) << "system playback through the application";
        // The real component plug-ins in place of the fixture's stand-ins.
        audio.reset();
        holder = std::make_unique<components::ComponentPlugins>();
        holder->loadComponentPlugins(juce::File(BUILT_APP_DIR));
        ASSERT_NE(holder->get(components::ComponentSlot::eq), nullptr) << "EQ2 not found in " << BUILT_APP_DIR << "/comps";
        audio = std::make_unique<devicemanager::SpecialAudioMgr>(*holder);
        audio->addAudioCallback(&graph);
        // As the headset's arrival opens it: playback stage on, surround plain.
        audio->playbackStageEnabled = true;
        audio->surroundMode = devicemanager::SurroundMode::PlainPlaybackStage;
        ASSERT_EQ(audio->initialiseWithDefaultDevices(4, 4), "") << host.log();
        ASSERT_TRUE(testloop::pumpUntil([&] { return graph.blocks.load() > 20; }, 5s)) << host.log();
    }
    void TearDown() override {
        audio->closeAudioDevice();
        audio->removeAudioCallback(&graph);
        audio.reset();
        holder->shutdown();
    }

    std::string phonesPath() const { return host.folder() + "/phones.wav"; }
    // Plays the file to its end while the message loop runs.
    void play(const juce::File& file) {
        std::atomic<bool> done{false};
        testsupport::ToolResult played;
        std::thread player([&] {
            played = host.velorctl({"play", file.getFullPathName().toStdString()});
            done = true;
        });
        const bool ended = testloop::pumpUntil([&] { return done.load(); }, 30s);
        player.join();
        ASSERT_TRUE(ended);
        ASSERT_EQ(played.exitCode, 0) << played.output;
    }
    void clickAndWait(juce::Component& c, const std::function<bool()>& done) {
        pointer.click(RealPointer::centreOf(c));
        ASSERT_TRUE(testloop::pumpUntil(done, 5s));
    }
    // Drags band's thumb from where it is to the value, as a person does.
    void dragBand(EqPanel& page, int band, double to) {
        auto& slider = page.bandSlider(band);
        const auto top = slider.getScreenPosition();
        const auto at = [&](double v) {
            return top + juce::Point<int>(slider.getWidth() / 2, static_cast<int>(slider.getPositionOfValue(v)));
        };
        const double from = slider.getValue();
        pointer.drag(at(from), at(to), 20);
        ASSERT_TRUE(testloop::pumpUntil(
            [&] { return !slider.isMouseButtonDown() && slider.getValue() != from && bandAt(band, slider.getValue()); },
            5s));
    }
    float eqParameter(int band) const { return holder->getParameter(components::ComponentSlot::eq, band).value_or(-1.0f); }
    bool bandAt(int band, double db) const { return std::abs(eqParameter(band) * 48.0 - 24.0 - db) < 1e-3; }

    realhost::RealHostProcess host;
    SilentGraph graph;
    RealPointer pointer;
};

TEST_F(EqResponseTest, TheHeadphonesHearTheBandsTheUserSets) {
    ASSERT_TRUE(pointer.isAvailable());
    writeDataFile("setting/eqresponse.xml", presetFile());
    EqPanel page(*audio, *holder);
    page.loadPresetFile("setting/eqresponse.xml");
    showInWindow(page);
    ASSERT_FALSE(audio->eqEnabled.load());

    constexpr int kGame = 0, kPro = 1, kPrimary = 2, kDraggedBand = 3;
    Curve dragged = kOneBand;
    struct Case {
        const char* what;
        std::function<void()> act;    // through the page's controls
        std::function<Curve()> heard; // the response the headphones should give
    };
    const Case cases[] = {
        {"switch off with a curve set: bypassed",
         [&] { clickAndWait(page.presetButton(kPrimary), [&] { return bandAt(0, kCurve[0]); }); },
         [] { return kFlat; }},
        {"switch on: the curve",
         [&] { clickAndWait(page.eqSwitch(), [&] { return audio->eqEnabled.load(); }); },
         [] { return kCurve; }},
        {"pro: flat", [&] { clickAndWait(page.presetButton(kPro), [&] { return bandAt(0, 0.0); }); },
         [] { return kFlat; }},
        {"game: 1 kHz alone +6 dB",
         [&] { clickAndWait(page.presetButton(kGame), [&] { return bandAt(7, 6.0); }); }, [] { return kOneBand; }},
        {"160 Hz dragged down",
         [&] {
             dragBand(page, kDraggedBand, -8.0);
             dragged[kDraggedBand] = page.bandSlider(kDraggedBand).getValue();
         },
         [&] { return dragged; }},
        {"switch off again: bypassed",
         [&] { clickAndWait(page.eqSwitch(), [&] { return !audio->eqEnabled.load(); }); }, [] { return kFlat; }},
    };

    const juce::File chord(host.folder() + "/chord.wav");
    ASSERT_TRUE(writeChord(chord));
    for (const auto& c : cases) {
        c.act();
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        play(chord);
        ASSERT_FALSE(HasFatalFailure()) << c.what;
    }
    EXPECT_NEAR(dragged[kDraggedBand], -8.0, 1.0) << "the drag ended near where it was aimed";
    ASSERT_TRUE(host.stop()) << host.log();

    audiofile::WavAudio heard;
    std::string error;
    ASSERT_TRUE(audiofile::WavReader::readFile(phonesPath(), heard, error)) << error;
    ASSERT_EQ(heard.channels, 2);
    ASSERT_EQ(heard.sampleRate, unsigned(kRate));
    // The host's stream statistics (late answers, blocks dropped) beside any failure.
    const std::string log = host.log();
    const std::string statistics = log.substr(std::min(log.find("statistics "), log.size()));
    const auto runs = soundRuns(heard);
    ASSERT_EQ(runs.size(), std::size(cases)) << "one run of sound per play; " << statistics;

    std::vector<Levels> measured;
    std::string cleanCounts;
    for (const auto& run : runs) {
        size_t clean = 0, windows = 0;
        const auto levels = measureRun(heard, run, clean, windows);
        ASSERT_TRUE(levels.has_value()) << "the run at frame " << run.first << " has " << clean << " clean windows of "
                                        << windows << "; " << statistics;
        measured.push_back(*levels);
        cleanCounts += " " + std::to_string(clean) + "/" + std::to_string(windows);
    }
    // The path's own gain per tone, from the first (bypassed) run: flat, apart
    // from one overall level (the driver's volumes).
    const Levels& path = measured[0];
    for (size_t ch = 0; ch < 2; ++ch) {
        const auto [low, high] = std::minmax_element(path[ch].begin(), path[ch].end());
        EXPECT_LT(*high - *low, kToleranceDb) << "EQ off: the path is flat, channel " << ch;
    }
    // The measured response (left channel) as a Markdown table.
    std::printf("| case |");
    for (double hz : kCentresHz) std::printf(" %g |", hz);
    std::printf("\n|---|");
    for (int b = 0; b < kBands; ++b) std::printf("---:|");
    std::printf("\n");
    double worst = 0.0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Curve expected = cases[k].heard();
        std::string row = std::string("| ") + cases[k].what;
        for (int b = 0; b < kBands; ++b) {
            char cell[32];
            std::snprintf(cell, sizeof cell, " | %+.3f", measured[k][0][size_t(b)] - path[0][size_t(b)]);
            row += cell;
            for (size_t ch = 0; ch < 2; ++ch) {
                const double error = measured[k][ch][size_t(b)] - path[ch][size_t(b)] - expected[size_t(b)];
                worst = std::max(worst, std::abs(error));
                EXPECT_NEAR(measured[k][ch][size_t(b)] - path[ch][size_t(b)], expected[size_t(b)], kToleranceDb)
                    << cases[k].what << ": " << kCentresHz[size_t(b)] << " Hz, channel " << ch;
            }
        }
        std::printf("%s |\n", row.c_str());
    }
    std::printf("largest miss %.4f dB; clean windows per run:%s\n%s", worst, cleanCounts.c_str(), statistics.c_str());
    std::fflush(stdout);
}

} // namespace
