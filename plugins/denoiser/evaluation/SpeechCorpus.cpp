#include "SpeechCorpus.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace headset::denoiser::evaluation {

namespace {

constexpr double kLeadInSeconds = 1.0;
constexpr double kPauseSeconds = 0.4;

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

const std::vector<std::string>& SpeechCorpus::sentences()
{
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

std::optional<std::vector<float>> SpeechCorpus::synthesise(const std::vector<std::string>& sentences, int sampleRate,
                                                           std::string& error)
{
    char pattern[] = "/tmp/denoiser-speech-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error = "cannot create a temporary folder";
        return std::nullopt;
    }
    const std::filesystem::path folder(pattern);
    std::vector<float> speech(static_cast<size_t>(kLeadInSeconds * sampleRate), 0.0f);
    std::optional<std::vector<float>> result;
    for (size_t i = 0; i < sentences.size(); ++i) {
        const auto wav = folder / ("s" + std::to_string(i) + ".wav");
        const auto raw = folder / ("s" + std::to_string(i) + ".raw");
        if (!run("espeak-ng -v en -s 150 -w " + quoted(wav.string()) + " " + quoted(sentences[i]))) {
            error = "espeak-ng failed (is it installed?)";
            break;
        }
        if (!run("sox " + quoted(wav.string()) + " -t raw -e floating-point -b 32 -c 1 -r " +
                 std::to_string(sampleRate) + " " + quoted(raw.string()))) {
            error = "sox failed (is it installed?)";
            break;
        }
        std::ifstream in(raw, std::ios::binary | std::ios::ate);
        const auto bytes = static_cast<size_t>(in.tellg());
        in.seekg(0);
        std::vector<float> samples(bytes / sizeof(float));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        speech.insert(speech.end(), samples.begin(), samples.end());
        speech.insert(speech.end(), static_cast<size_t>(kPauseSeconds * sampleRate), 0.0f);
        if (i + 1 == sentences.size())
            result = std::move(speech);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

}  // namespace headset::denoiser::evaluation
