#include "SpeechCorpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace headset::denoiser::evaluation {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

const std::vector<std::string>& mandarinSentences() {
    static const std::vector<std::string> list = {
        "今天的天气很好，我们一起去公园散步吧。",
        "请把耳机的音量调低一点，我听不清楚。",
        "这场比赛我们必须守住中路，不要分散。",
        "明天早上八点在火车站门口见面。",
    };
    return list;
}

// A temporary folder removed with everything in it when this goes out of scope.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/denoiser-speech-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Synthesised utterances are kept in /tmp between runs (the synthesiser is
// deterministic): a corpus of 45 s takes tens of seconds to make on a busy
// machine.
std::filesystem::path cachePath(const std::string& voice, const std::string& text, int sampleRate) {
    const size_t key = std::hash<std::string>{}(voice + '\n' + text + '\n' + std::to_string(sampleRate));
    return std::filesystem::temp_directory_path() / "denoiser-speech-cache" / (std::to_string(key) + ".f32");
}

std::vector<float> readRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<size_t>(in.tellg());
    in.seekg(0);
    std::vector<float> samples(bytes / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

std::optional<std::vector<float>> speak(const std::filesystem::path& folder, const std::string& voice,
                                        const std::string& text, int sampleRate, std::string& error) {
    const auto cached = cachePath(voice, text, sampleRate);
    std::vector<float> samples;
    if (std::filesystem::exists(cached)) {
        samples = readRaw(cached);
    } else {
        const auto wav = folder / "u.wav";
        const auto raw = folder / "u.raw";
        if (!run("espeak-ng -v " + quoted(voice) + " -s 150 -w " + quoted(wav.string()) + " " + quoted(text))) {
            error = "espeak-ng failed (is it installed?)";
            return std::nullopt;
        }
        if (!run("sox " + quoted(wav.string()) + " -t raw -e floating-point -b 32 -c 1 -r " +
                 std::to_string(sampleRate) + " " + quoted(raw.string()))) {
            error = "sox failed (is it installed?)";
            return std::nullopt;
        }
        samples = readRaw(raw);
        std::error_code ignored;
        std::filesystem::create_directories(cached.parent_path(), ignored);
        std::filesystem::copy_file(raw, cached, std::filesystem::copy_options::overwrite_existing, ignored);
    }
    // espeak-ng leaves a small DC offset; take it out so that silence is silence.
    double mean = 0.0;
    for (float v : samples)
        mean += v;
    mean /= static_cast<double>(std::max<size_t>(1, samples.size()));
    for (float& v : samples)
        v = static_cast<float>(v - mean);
    return samples;
}

} // namespace

const std::vector<std::string>& SpeechCorpus::sentences() {
    static const std::vector<std::string> list = {
        "The quick check of the headset found a loose cable behind the desk.",
        "Seven brown boxes were stacked beside the window in the morning light.",
        "Please send the final report before the meeting starts on Thursday.",
        "A gentle wind moved the tall grass along the river bank.",
        "She counted twelve silver coins and put them back in the jar.",
        "Turn left at the old station, then follow the road to the harbour.",
    };
    return list;
}

std::vector<SpeechCorpus::Utterance> SpeechCorpus::standardScript(bool fast) {
    const auto& en = sentences();
    const auto& zh = mandarinSentences();
    std::vector<Utterance> script = {
        {"en-us+m3", en[0], 0.0, 0.6},
        {"cmn+f2", zh[0], -6.0, 1.2},
        {"en-gb+f3", en[1], 4.0, 0.4},
        {"cmn+m1", zh[1], 0.0, 2.0},
        {"en-us+m7", en[2], -3.0, 0.8},
        {"cmn+f4", zh[2], 6.0, 0.5},
        {"en-gb+f5", en[3], 0.0, 1.5},
        {"cmn+m3", zh[3], -4.0, 0.7},
        {"en-us+m3", en[4], 2.0, 1.0},
        {"en-gb+f3", en[5], -6.0, 1.2},
    };
    if (fast)
        script.resize(4);
    return script;
}

std::vector<SpeechCorpus::Utterance> SpeechCorpus::session(double seconds) {
    // An utterance lasts 3 to 6 s; count generously and let the caller cut.
    std::vector<Utterance> out;
    const auto script = standardScript(false);
    const double pauses[] = {1.0, 2.5, 1.5, 2.0, 1.2};
    double planned = 0.0;
    for (size_t i = 0; planned < seconds; ++i) {
        Utterance u = script[i % script.size()];
        u.pauseAfter = pauses[i % std::size(pauses)];
        planned += 3.0 + u.pauseAfter;
        out.push_back(u);
    }
    return out;
}

std::optional<std::vector<float>> SpeechCorpus::synthesise(const std::vector<Utterance>& utterances, int sampleRate,
                                                           double leadInSeconds, std::string& error) {
    TemporaryFolder folder;
    if (folder.path().empty()) {
        error = "cannot create a temporary folder";
        return std::nullopt;
    }
    std::vector<float> speech(static_cast<size_t>(leadInSeconds * sampleRate), 0.0f);
    for (const Utterance& u : utterances) {
        auto samples = speak(folder.path(), u.voice, u.text, sampleRate, error);
        if (!samples)
            return std::nullopt;
        const auto gain = static_cast<float>(std::pow(10.0, u.levelDb / 20.0));
        for (float v : *samples)
            speech.push_back(gain * v);
        speech.insert(speech.end(), static_cast<size_t>(u.pauseAfter * sampleRate), 0.0f);
    }
    return speech;
}

std::optional<std::vector<float>> SpeechCorpus::synthesise(const std::vector<std::string>& sentences, int sampleRate,
                                                           std::string& error) {
    std::vector<Utterance> utterances;
    for (const std::string& s : sentences)
        utterances.push_back({"en", s, 0.0, 0.4});
    return synthesise(utterances, sampleRate, 1.0, error);
}

std::optional<std::vector<float>> SpeechCorpus::babble(int sampleRate, std::string& error) {
    TemporaryFolder folder;
    if (folder.path().empty()) {
        error = "cannot create a temporary folder";
        return std::nullopt;
    }
    const char* voices[] = {"en-gb-scotland+m2", "en-us+f4", "cmn+m5", "en-029+f1"};
    const auto& en = sentences();
    const auto& zh = mandarinSentences();
    const auto length = static_cast<size_t>(20.0 * sampleRate);
    std::vector<float> mix(length, 0.0f);
    for (size_t talker = 0; talker < std::size(voices); ++talker) {
        std::vector<float> voice;
        for (size_t i = 0; voice.size() < length; ++i) {
            const bool mandarin = std::string(voices[talker]).rfind("cmn", 0) == 0;
            const std::string& text = mandarin ? zh[(i + talker) % zh.size()] : en[(i + talker) % en.size()];
            auto samples = speak(folder.path(), voices[talker], text, sampleRate, error);
            if (!samples)
                return std::nullopt;
            // Trim the synthesiser's leading and trailing silence, keep 0.1 s.
            auto loud = [](float v) { return std::abs(v) > 1e-3f; };
            const auto first = std::find_if(samples->begin(), samples->end(), loud);
            const auto last = std::find_if(samples->rbegin(), samples->rend(), loud).base();
            if (first < last)
                voice.insert(voice.end(), first, last);
            voice.insert(voice.end(), static_cast<size_t>(0.1 * sampleRate), 0.0f);
        }
        double energy = 0.0;
        for (size_t n = 0; n < length; ++n)
            energy += double(voice[n]) * voice[n];
        const double scale = energy > 0.0 ? 1.0 / std::sqrt(energy / static_cast<double>(length)) : 0.0;
        // Each talker starts somewhere else in its stream.
        const size_t offset = talker * length / std::size(voices);
        for (size_t n = 0; n < length; ++n)
            mix[n] += static_cast<float>(scale * voice[(n + offset) % length]);
    }
    return mix;
}

} // namespace headset::denoiser::evaluation
