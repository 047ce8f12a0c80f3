#pragma once
// Measurements in real time that a loaded machine can spoil, run again.
//
// A test on the real driver host runs on a shared machine: a run in which
// the machine made the application late by itself over and over, or in
// which two requests overtook each other on the host's workers, says
// nothing about the code under test. Such a run is measured again, a
// bounded number of times, and every retry is logged with its reason: on
// standard output ("remeasure: ...") and as a property of the test in
// ctest's and gtest's XML output ("remeasured_<run>"), so a pass that needed
// retries shows why.
//
//   remeasure::untilJudged("usbbuf 1 through the link", 3, [&](remeasure::Attempt& attempt) {
//       const auto run = measure();
//       ASSERT_TRUE(run);
//       if (spoiledByTheMachine(*run) && !attempt.last()) return attempt.spoiled("why");
//       EXPECT_...(*run);                          // judged: this run counts
//   });
//
// The run function judges a run with the test's own expectations, or calls
// spoiled() and returns. On the last run it must judge whatever it found; a
// last run that still calls spoiled() fails the test with the reasons. A
// fatal failure in a run ends the runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace headset::remeasure {

class Attempt {
public:
    Attempt(int number, int runs) : number_(number), runs_(runs) {}

    int number() const { return number_; } // 1-based
    int runs() const { return runs_; }     // at most this many
    bool last() const { return number_ == runs_; }

    // This run says nothing about the code, for the reason given: run again.
    void spoiled(std::string why) { reason_ = std::move(why); }
    bool wasSpoiled() const { return !reason_.empty(); }
    const std::string& reason() const { return reason_; }

private:
    int number_;
    int runs_;
    std::string reason_;
};

// Runs `run(Attempt&)` until a run is judged or `runs` runs are made; returns
// the number of runs made.
template <typename Run>
int untilJudged(const std::string& what, int runs, Run&& run) {
    std::vector<std::string> reasons;
    for (int n = 1; n <= runs; ++n) {
        Attempt attempt(n, runs);
        run(attempt);
        if (::testing::Test::HasFatalFailure() || !attempt.wasSpoiled()) return n;
        reasons.push_back(attempt.reason());
        std::printf("remeasure: %s: run %d of %d spoiled (%s)%s\n", what.c_str(), n, runs, attempt.reason().c_str(),
                    attempt.last() ? "" : ", measured again");
        std::fflush(stdout);
        ::testing::Test::RecordProperty("remeasured_" + std::to_string(n), what + ": " + attempt.reason());
        if (attempt.last()) {
            std::string all;
            for (const auto& r : reasons) all += "\n  " + r;
            ADD_FAILURE() << what << ": every one of " << runs << " runs was spoiled:" << all;
            return n;
        }
    }
    return runs;
}

} // namespace headset::remeasure
