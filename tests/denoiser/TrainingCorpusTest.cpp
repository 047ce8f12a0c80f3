/*
 * Checks that the talkers and sentences used to train the model never appear in the evaluation
 * material. It also checks that a training script is the same whenever it is built from the same
 * seed, and that it fills the requested time. Evaluation voices and texts are gathered from the
 * babble list, the sentence list and the standard script. Training voices are gathered from the
 * training babble list and from scripts drawn with several seeds.
 */
#include "SpeechCorpus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace headset;
using namespace headset::denoiser::evaluation;

namespace {

// The learned model must never see the evaluation's talkers or sentences:
// a model that had learnt them would look better in the quality table than
// it is on a new talker.
TEST(TrainingCorpus, SharesNoVoiceOrSentenceWithTheEvaluation) {
    // The evaluation side is the union of the babble voices, the sentence list and every utterance
    // of the standard script, so a training item found in any of them fails.
    std::set<std::string> evaluationVoices(SpeechCorpus::babbleVoices().begin(), SpeechCorpus::babbleVoices().end());
    std::set<std::string> evaluationTexts(SpeechCorpus::sentences().begin(), SpeechCorpus::sentences().end());
    for (const auto& u : SpeechCorpus::standardScript(false)) {
        evaluationVoices.insert(u.voice);
        evaluationTexts.insert(u.text);
    }
    std::set<std::string> trainingVoices(SpeechCorpus::trainingBabbleVoices().begin(),
                                         SpeechCorpus::trainingBabbleVoices().end());
    // The script's content depends on its seed, so several seeds are drawn; a leak in any one draw
    // fails the test.
    for (unsigned seed : {1u, 7u, 8u, 12345u}) {
        for (const auto& u : SpeechCorpus::trainingScript(120.0, seed)) {
            trainingVoices.insert(u.voice);
            EXPECT_EQ(evaluationTexts.count(u.text), 0u) << u.text;
        }
    }
    for (const auto& text : SpeechCorpus::trainingSentences())
        EXPECT_EQ(evaluationTexts.count(text), 0u) << text;
    // Voices are compared only after all seeds and the training babble list have been collected,
    // so one set covers every source.
    for (const auto& voice : trainingVoices)
        EXPECT_EQ(evaluationVoices.count(voice), 0u) << voice;
    // Several voices and languages, not one talker.
    EXPECT_GE(trainingVoices.size(), 10u);
}

TEST(TrainingCorpus, ScriptIsReproducibleFromItsSeedAndLongEnough) {
    // a and b share seed 7 and must match item by item; c uses seed 8 and must differ somewhere.
    const auto a = SpeechCorpus::trainingScript(60.0, 7);
    const auto b = SpeechCorpus::trainingScript(60.0, 7);
    const auto c = SpeechCorpus::trainingScript(60.0, 8);
    ASSERT_EQ(a.size(), b.size());
    double planned = 0.0;
    // A different length already counts as a difference, so the loop only needs to look for one.
    bool differs = a.size() != c.size();
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].voice, b[i].voice);
        EXPECT_EQ(a[i].text, b[i].text);
        EXPECT_EQ(a[i].levelDb, b[i].levelDb);
        // Each utterance counts as 3 seconds plus its pause; for example 18 utterances with 0.5 s
        // pauses plan 18 × 3.5 = 63 s, which meets the 60 s asked for.
        planned += 3.0 + a[i].pauseAfter;
        // Only positions that exist in both scripts are compared, so a shorter c is never indexed
        // past its end.
        if (i < c.size() && (a[i].voice != c[i].voice || a[i].text != c[i].text))
            differs = true;
    }
    EXPECT_GE(planned, 60.0);
    EXPECT_TRUE(differs);
}

} // namespace
