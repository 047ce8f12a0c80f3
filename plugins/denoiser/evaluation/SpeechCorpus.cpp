/*
 * Builds speech and babble test signals by running the espeak-ng synthesiser and sox as external
 * commands. speak turns one sentence in one voice into float samples at the requested rate,
 * reusing a cache in the system temporary directory. synthesise strings utterances together with
 * their level changes and pauses, while mixTalkers overlays several looping voices into one babble
 * signal. Scripts come from fixed sentence lists, either in a fixed order or, for training, as a
 * seeded random choice of voice, sentence, level and pause. Failures leave a message in the error
 * string and return an empty optional.
 */
#include "SpeechCorpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

namespace headset::denoiser::evaluation {

namespace {

// Wraps text in single quotes for the shell; an embedded quote closes the quoting, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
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

// Discards the command's output and error text; success means an exit status of 0.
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
        // mkdtemp replaces the X characters in place and creates the folder; on failure path_
        // stays empty, which callers check before use.
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
    }
    ~TemporaryFolder() {
        // Errors while removing are ignored, so the destructor does not throw.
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
    // Voice, text and sample rate all enter the key, so changing any one of them selects another
    // file.
    const size_t key = std::hash<std::string>{}(voice + '\n' + text + '\n' + std::to_string(sampleRate));
    return std::filesystem::temp_directory_path() / "denoiser-speech-cache" / (std::to_string(key) + ".f32");
}

std::vector<float> readRaw(const std::filesystem::path& path) {
    // Opened at the end so that tellg gives the file size; a trailing part smaller than a float is
    // dropped by the division.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<size_t>(in.tellg());
    in.seekg(0);
    std::vector<float> samples(bytes / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

std::optional<std::vector<float>> speak(const std::filesystem::path& folder, const std::string& voice,
                                        const std::string& text, int sampleRate, std::string& error) {
    // A cached file holds the converted samples from before the DC removal below, so both paths
    // give the same result.
    const auto cached = cachePath(voice, text, sampleRate);
    std::vector<float> samples;
    if (std::filesystem::exists(cached)) {
        samples = readRaw(cached);
    } else {
        // Every call in a folder reuses these two file names and overwrites them.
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
        // Cache errors are ignored: failing to store only means the next run synthesises again.
        std::filesystem::create_directories(cached.parent_path(), ignored);
        std::filesystem::copy_file(raw, cached, std::filesystem::copy_options::overwrite_existing, ignored);
    }
    // espeak-ng leaves a small DC offset; take it out so that silence is silence.
    double mean = 0.0;
    for (float v : samples)
        mean += v;
    // max with 1 avoids dividing by zero when the result is empty.
    mean /= static_cast<double>(std::max<size_t>(1, samples.size()));
    for (float& v : samples)
        v = static_cast<float>(v - mean);
    return samples;
}

// Sentences for training only, per language of the voice (its name's prefix).
const std::vector<std::string>& trainingTexts(const std::string& voice) {
    static const std::vector<std::string> english = {
        "Hold the red button for three seconds until the light blinks twice.",
        "Our team lost the first round but won the next four in a row.",
        "The bakery on the corner sells fresh bread before seven.",
        "Could you repeat the last number, the line was breaking up.",
        "Thick fog covered the valley and the trains were running late.",
        "He forgot his keys, his wallet and his phone on the same day.",
        "Check your settings, then restart the game and try again.",
        "Fresh snow fell over the mountains during the long night.",
    };
    static const std::vector<std::string> mandarin = {
        "我们下午三点开会，请大家准时参加。",
        "这个游戏的新地图比以前大很多。",
        "他每天早上骑自行车去学校上课。",
        "你能听到我说话吗？声音有点小。",
    };
    static const std::vector<std::string> german = {
        "Wir treffen uns morgen um acht Uhr vor dem Bahnhof.",
        "Das Wetter war schlecht, also sind wir zu Hause geblieben.",
    };
    static const std::vector<std::string> french = {
        "Nous avons gagné la partie grâce à une belle stratégie.",
        "Il fait froid ce matin, prends ton manteau avant de sortir.",
    };
    static const std::vector<std::string> spanish = {
        "Mañana vamos a jugar otra vez con los mismos amigos.",
        "El tren llega a las nueve y media a la estación central.",
    };
    // rfind at position 0 only matches at the start, so this is a prefix test; names matching no
    // prefix get the English list.
    auto startsWith = [&](const char* prefix) { return voice.rfind(prefix, 0) == 0; };
    if (startsWith("cmn"))
        return mandarin;
    if (startsWith("de"))
        return german;
    if (startsWith("fr"))
        return french;
    if (startsWith("es"))
        return spanish;
    return english;
}

// Talkers speaking at once without pauses longer than 0.15 s, each at the
// same active level, for `seconds`. Without sentences given, each voice
// speaks the training sentences of its language.
std::optional<std::vector<float>> mixTalkers(const std::vector<std::string>& voices,
                                             const std::vector<std::string>& english,
                                             const std::vector<std::string>& mandarin, double seconds,
                                             int sampleRate, std::string& error) {
    TemporaryFolder folder;
    if (folder.path().empty()) {
        error = "cannot create a temporary folder";
        return std::nullopt;
    }
    const auto length = static_cast<size_t>(seconds * sampleRate);
    std::vector<float> mix(length, 0.0f);
    for (size_t talker = 0; talker < voices.size(); ++talker) {
        const bool isMandarin = voices[talker].rfind("cmn", 0) == 0;
        // With english empty each voice speaks the list of its own language; otherwise voices
        // starting with cmn get the mandarin list and all others the english one.
        const auto& texts = english.empty() ? trainingTexts(voices[talker]) : (isMandarin ? mandarin : english);
        std::vector<float> voice;
        // Sentences are appended until the stream holds at least length samples; starting at index
        // talker puts talkers on different sentences.
        for (size_t i = 0; voice.size() < length; ++i) {
            auto samples = speak(folder.path(), voices[talker], texts[(i + talker) % texts.size()], sampleRate, error);
            if (!samples)
                return std::nullopt;
            // Trim the synthesiser's leading and trailing silence, keep 0.1 s.
            auto loud = [](float v) { return std::abs(v) > 1e-3f; };
            const auto first = std::find_if(samples->begin(), samples->end(), loud);
            const auto last = std::find_if(samples->rbegin(), samples->rend(), loud).base();
            // A sentence with no sample louder than 1e-3 adds only the 0.1 s of silence, so the
            // loop still moves forward.
            if (first < last)
                voice.insert(voice.end(), first, last);
            voice.insert(voice.end(), static_cast<size_t>(0.1 * sampleRate), 0.0f);
        }
        double energy = 0.0;
        for (size_t n = 0; n < length; ++n)
            energy += double(voice[n]) * voice[n];
        // Scales this talker to unit RMS over its first length samples, gaps included; a silent
        // stream contributes nothing.
        const double scale = energy > 0.0 ? 1.0 / std::sqrt(energy / static_cast<double>(length)) : 0.0;
        // Each talker starts somewhere else in its stream.
        const size_t offset = talker * length / voices.size();
        for (size_t n = 0; n < length; ++n)
            mix[n] += static_cast<float>(scale * voice[(n + offset) % length]);
    }
    return mix;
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
    // Each entry gives voice, text, level in dB and the pause after it in seconds.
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
    // fast keeps the first four utterances.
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
    // Each utterance counts as 3 s plus its pause until the plan reaches seconds; for 10 s, pauses
    // 1.0, 2.5 and 1.5 bring it to 4.0, 9.5 and 14.0, so three utterances.
    for (size_t i = 0; planned < seconds; ++i) {
        Utterance u = script[i % script.size()];
        // The script's own pauses are replaced by this five-entry cycle.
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
    // The lead-in and the pauses are digital silence, which QualityMeasures uses to find pauses
    // and utterance onsets.
    std::vector<float> speech(static_cast<size_t>(leadInSeconds * sampleRate), 0.0f);
    for (const Utterance& u : utterances) {
        auto samples = speak(folder.path(), u.voice, u.text, sampleRate, error);
        if (!samples)
            return std::nullopt;
        // Example: levelDb -6 gives a gain of 0.501.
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

const std::vector<std::string>& SpeechCorpus::babbleVoices() {
    static const std::vector<std::string> list = {"en-gb-scotland+m2", "en-us+f4", "cmn+m5", "en-029+f1"};
    return list;
}

std::optional<std::vector<float>> SpeechCorpus::babble(int sampleRate, std::string& error) {
    return mixTalkers(babbleVoices(), sentences(), mandarinSentences(), 20.0, sampleRate, error);
}

std::vector<SpeechCorpus::Utterance> SpeechCorpus::trainingScript(double seconds, unsigned seed) {
    static const char* voices[] = {"en-us+m1", "en-us+f2", "en-gb+m4", "en-gb-x-rp+f1", "en-us-nyc+m2",
                                   "cmn+m2", "cmn+f3", "de+m6", "fr-fr+f2", "es+m4"};
    // A given seed always gives the same script, because the draws inside the braced initialiser
    // below happen in the order written.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(-12.0, 9.0);
    std::uniform_real_distribution<double> pause(0.2, 3.0);
    std::vector<Utterance> out;
    double planned = 0.0;
    while (planned < seconds) {
        const std::string voice = voices[random() % std::size(voices)];
        const auto& texts = trainingTexts(voice);
        Utterance u{voice, texts[random() % texts.size()], level(random), pause(random)};
        // Counted as in session: 3 s per utterance plus its pause.
        planned += 3.0 + u.pauseAfter;
        out.push_back(u);
    }
    return out;
}

const std::vector<std::string>& SpeechCorpus::trainingSentences() {
    // Built once, on first call, from the training lists in the order English, Mandarin, German,
    // French, Spanish; en matches no prefix and so gets the English list.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> all;
        for (const char* voice : {"en", "cmn", "de", "fr", "es"}) {
            const auto& texts = trainingTexts(voice);
            all.insert(all.end(), texts.begin(), texts.end());
        }
        return all;
    }();
    return list;
}

const std::vector<std::string>& SpeechCorpus::trainingBabbleVoices() {
    static const std::vector<std::string> list = {"en-gb-x-gbclan+m1", "en-us+f5", "cmn+f1", "de+f3", "es+f1"};
    return list;
}

std::optional<std::vector<float>> SpeechCorpus::trainingBabble(int sampleRate, double seconds, std::string& error) {
    // Empty sentence lists make each voice speak the training sentences of its own language.
    return mixTalkers(trainingBabbleVoices(), {}, {}, seconds, sampleRate, error);
}

} // namespace headset::denoiser::evaluation
