#pragma once

#include <optional>
#include <string>
#include <vector>

namespace headset::denoiser::evaluation {

// Test speech synthesised at run time: espeak-ng speaks each sentence into a
// temporary folder, sox converts it to mono float at the wanted rate, and the
// sentences are joined with short pauses after a lead-in of silence (so that
// a noise tracker sees noise alone first).
class SpeechCorpus {
public:
    static const std::vector<std::string>& sentences();

    // Empty (and `error` set) when espeak-ng or sox is missing or fails.
    static std::optional<std::vector<float>> synthesise(const std::vector<std::string>& sentences, int sampleRate,
                                                        std::string& error);
};

}  // namespace headset::denoiser::evaluation
