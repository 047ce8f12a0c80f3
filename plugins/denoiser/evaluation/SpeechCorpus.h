#pragma once

#include <optional>
#include <string>
#include <vector>

namespace headset::denoiser::evaluation {

// Test speech synthesised at run time: espeak-ng speaks each utterance into a
// temporary folder, sox converts it to mono float at the wanted rate, and the
// utterances are joined with their pauses after a lead-in of digital silence.
//
// The corpus has several voices per language (English and Mandarin; espeak-ng
// voice variants give low and high, male and female voices), level changes
// from one utterance to the next, pauses of different lengths inside the talk,
// and babble: four other talkers, other voices, speaking at once.
class SpeechCorpus {
public:
    struct Utterance {
        std::string voice; // espeak-ng voice, e.g. "en-us+m3"
        std::string text;
        double levelDb = 0.0;    // relative level of this utterance
        double pauseAfter = 0.4; // seconds of digital silence after it
    };

    static const std::vector<std::string>& sentences(); // English, one voice

    // About 45 s: English and Mandarin utterances by five voices, levels
    // within +-6 dB, pauses of 0.4 to 2 s. fast: the first four utterances.
    static std::vector<Utterance> standardScript(bool fast);
    // A session of at least `seconds`: the standard script over and over,
    // a pause of 1 to 2.5 s every few seconds.
    static std::vector<Utterance> session(double seconds);

    // Empty (and `error` set) when espeak-ng or sox is missing or fails.
    static std::optional<std::vector<float>> synthesise(const std::vector<Utterance>& utterances, int sampleRate,
                                                        double leadInSeconds, std::string& error);
    // The English sentences by one voice, 1 s lead-in, 0.4 s pauses.
    static std::optional<std::vector<float>> synthesise(const std::vector<std::string>& sentences, int sampleRate,
                                                        std::string& error);
    // Four talkers (voices not in the scripts above) speaking at once without
    // pauses longer than 0.15 s, each at the same active level; about 20 s.
    static std::optional<std::vector<float>> babble(int sampleRate, std::string& error);
    static const std::vector<std::string>& babbleVoices();

    // Speech for training the learned model, kept apart from everything the
    // evaluation uses: other voices and variants (English, Mandarin, German,
    // French, Spanish), other sentences. About `seconds` of utterances in an
    // order, levels (-12 to +9 dB) and pauses (0.2 to 3 s) drawn from seed.
    static std::vector<Utterance> trainingScript(double seconds, unsigned seed);
    static const std::vector<std::string>& trainingSentences(); // every language
    // Babble of five other talkers, none of the evaluation's or the training
    // script's voices; about `seconds` long.
    static std::optional<std::vector<float>> trainingBabble(int sampleRate, double seconds, std::string& error);
    static const std::vector<std::string>& trainingBabbleVoices();
};

} // namespace headset::denoiser::evaluation
