// The host's command line: every bad value is refused with its own reason,
// and what parses comes out typed, defaults filled in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "headset/HeadsetModel.h"
#include "host/HostOptions.h"

namespace {

using headset::host::HeadphoneChoice;
using headset::host::HostOptions;
using headset::host::MicrophoneChoice;
using headset::host::ProbeTap;

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied before setenv runs, because a later setenv may invalidate the
    // pointer getenv returned.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Restores the old value, or removes the variable if it was unset before.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as the string literals used
    // here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Each line must fail to parse, and the error text must match exactly, down to the list of
// accepted forms.
TEST(HostOptionsTest, BadCommandLinesSayWhatIsWrong) {
    const std::string micForms = " (silence, sine:HZ[:DBFS], wav:PATH or impulse[:PERIOD_MS])";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--state-dir"}, "option --state-dir needs a value"},
        {{"--mic", ""}, "option --mic needs a value"},
        {{"--headset", "k9"}, "no headset model 'k9'"},
        {{"--mic", "sine:"}, "bad --mic 'sine:'" + micForms},
        {{"--mic", "sine:0"}, "bad --mic 'sine:0'" + micForms},
        {{"--mic", "sine:1000:+3"}, "bad --mic 'sine:1000:+3'" + micForms},
        {{"--mic", "wav:"}, "bad --mic 'wav:'" + micForms},
        {{"--mic", "impulse:"}, "bad --mic 'impulse:'" + micForms},
        {{"--mic", "impulse:5"}, "bad --mic 'impulse:5'" + micForms},
        {{"--mic", "impulse:x"}, "bad --mic 'impulse:x'" + micForms},
        {{"--headphones", "mp3:x"}, "bad --headphones 'mp3:x' (null, wav:PATH or probe)"},
        {{"--headphones", "probe:x"}, "bad --headphones 'probe:x' (null, wav:PATH or probe)"},
        {{"--headphones", "wav:"}, "bad --headphones 'wav:' (null, wav:PATH or probe)"},
        {{"--probe-after", "-5"}, "bad --probe-after '-5' (milliseconds)"},
        {{"--probe-after", "3600001"}, "bad --probe-after '3600001' (milliseconds)"},
        {{"--probe-after", "1s"}, "bad --probe-after '1s' (milliseconds)"},
        {{"--probe-tap", "headphones"}, "bad --probe-tap 'headphones' (render or capture)"},
        // Checked in a fixed order, whatever the order on the line.
        {{"--probe-tap", "x", "--headset", "k9"}, "no headset model 'k9'"},
    };
    for (const auto& c : cases) {
        HostOptions options;
        std::string error;
        // When parse fails, the message names the first argument of the line.
        EXPECT_FALSE(options.parse(c.args, error)) << c.args[0];
        EXPECT_EQ(error, c.error);
    }
}

TEST(HostOptionsTest, NoStateFolderAnywhereIsRefused) {
    // Both fallbacks for the state folder are removed for this test and restored when it ends.
    const ScopedEnv noXdg("XDG_STATE_HOME", std::nullopt);
    const ScopedEnv noHome("HOME", std::nullopt);
    HostOptions options;
    std::string error;
    EXPECT_FALSE(options.parse({}, error));
    EXPECT_EQ(error, "no --state-dir and neither XDG_STATE_HOME nor HOME is set");
}

TEST(HostOptionsTest, DefaultsFillWhatTheLineLeavesOut) {
    // Setting XDG_STATE_HOME makes the default state folder predictable: /xdg-state/velorcn.
    const ScopedEnv xdg("XDG_STATE_HOME", "/xdg-state");
    HostOptions options;
    std::string error;
    ASSERT_TRUE(options.parse({}, error)) << error;
    ASSERT_NE(options.model, nullptr);
    // With no --headset, model k3 is used.
    EXPECT_STREQ(options.model->key, "k3");
    EXPECT_EQ(options.microphone.kind, MicrophoneChoice::Kind::Silence);
    EXPECT_EQ(options.headphones.kind, HeadphoneChoice::Kind::Null);
    EXPECT_FALSE(options.probeTap);
    EXPECT_EQ(options.probeAfterMs, 0u);
    // No microphone, headphone or tap choice here asks for the probe, so wantsLatencyProbe is
    // false.
    EXPECT_FALSE(options.wantsLatencyProbe());
    EXPECT_EQ(options.stateDir, "/xdg-state/velorcn");
    EXPECT_FALSE(options.runtimeDir.empty());
}

TEST(HostOptionsTest, GivenValuesComeOutTyped) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(options.parse({"--headset", "k2b", "--mic", "sine:440:-6", "--headphones", "wav:/tmp/p.wav",
                               "--probe-tap", "capture", "--probe-after", "250.9", "--state-dir", "/s",
                               "--runtime-dir", "/r"},
                              error))
        << error;
    EXPECT_STREQ(options.model->key, "k2b");
    EXPECT_EQ(options.microphone.kind, MicrophoneChoice::Kind::Sine);
    EXPECT_DOUBLE_EQ(options.microphone.frequencyHz, 440);
    EXPECT_DOUBLE_EQ(options.microphone.levelDbfs, -6);
    EXPECT_EQ(options.headphones.kind, HeadphoneChoice::Kind::Wav);
    EXPECT_EQ(options.headphones.path, "/tmp/p.wav");
    EXPECT_EQ(options.probeTap, ProbeTap::Watch::CaptureHears);
    // "250.9" is accepted, and the fractional part is dropped rather than rounded up.
    EXPECT_EQ(options.probeAfterMs, 250u); // whole milliseconds: one USB frame each
    EXPECT_TRUE(options.wantsLatencyProbe());
    EXPECT_EQ(options.stateDir, "/s");
    EXPECT_EQ(options.runtimeDir, "/r");
}

// Any one of an impulse microphone, probe headphones or a probe tap is enough to turn the latency
// probe on.
TEST(HostOptionsTest, EachLatencyProbeUserStartsTheProbe) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--mic", "impulse:100"}, {"--headphones", "probe"}, {"--probe-tap", "render"}}) {
        HostOptions options;
        std::string error;
        std::vector<std::string> line = args;
        // Giving --state-dir makes the parse independent of XDG_STATE_HOME and HOME in the test's
        // environment.
        line.insert(line.end(), {"--state-dir", "/s"});
        ASSERT_TRUE(options.parse(line, error)) << error;
        EXPECT_TRUE(options.wantsLatencyProbe()) << args[0];
    }
}

} // namespace
