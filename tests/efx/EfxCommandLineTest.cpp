// efx's command line as people type it: options before, between or after
// the command and its arguments, in both spellings, and the usage errors.
#include "EfxCommandLine.h"

#include <gtest/gtest.h>

namespace {

using headset::efx::EfxCommandLine;

// Builds a juce::StringArray from string literals in order, so each case can spell its command
// line inline.
juce::StringArray words(std::initializer_list<const char*> list) {
    juce::StringArray out;
    for (const char* w : list)
        out.add(w);
    return out;
}

// Every case carries the same command, three arguments and two option values; only where and how
// the options are typed differs, so a failing case points at one placement rule.
TEST(EfxCommandLine, OptionsAreTakenWhereverTheyStand) {
    struct Case {
        const char* what;
        juce::StringArray line;
    };
    // The last case repeats --key-file with the same value, which parse accepts; a second,
    // different value is an error in the next test.
    const Case cases[] = {
        {"before the command", words({"--key-file", "K", "--app-dir", "D", "render", "F", "in.wav", "out.wav"})},
        {"after the command", words({"render", "--key-file", "K", "F", "in.wav", "out.wav", "--app-dir", "D"})},
        {"after the arguments", words({"render", "F", "in.wav", "out.wav", "--key-file", "K", "--app-dir", "D"})},
        {"between arguments", words({"render", "F", "--app-dir", "D", "in.wav", "--key-file", "K", "out.wav"})},
        {"with =", words({"render", "--key-file=K", "F", "in.wav", "--app-dir=D", "out.wav"})},
        {"mixed", words({"--app-dir=D", "render", "F", "in.wav", "out.wav", "--key-file", "K"})},
        {"the same option twice", words({"--key-file", "K", "render", "F", "in.wav", "out.wav", "--key-file=K",
                                         "--app-dir", "D"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // parse is static and reports problems through the error field rather than throwing, so an
        // empty error marks success.
        const auto line = EfxCommandLine::parse(c.line);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.command, "render");
        // Options are taken out of the word list, leaving only the positional arguments in their
        // typed order.
        EXPECT_EQ(line.arguments, words({"F", "in.wav", "out.wav"}));
        EXPECT_EQ(line.keyFile, "K");
        EXPECT_EQ(line.appDir, "D");
        EXPECT_FALSE(line.help);
    }
}

TEST(EfxCommandLine, HelpDoubleDashAndUsageErrors) {
    struct Case {
        const char* what;
        juce::StringArray line;
        const char* command;
        juce::StringArray arguments;
        bool help;
        const char* error; // a part of it; "" for none
    };
    // The cases show that -h after a command still sets help, that "--" ends option handling so a
    // file named like an option stays an argument, that a lone "-" is a word, and that single-dash
    // letters other than -h are unknown.
    const Case cases[] = {
        {"nothing", {}, "", {}, false, ""},
        {"help alone", words({"--help"}), "", {}, true, ""},
        {"help after a command", words({"show", "F", "-h"}), "show", words({"F"}), true, ""},
        {"files after --", words({"show", "--key-file", "K", "--", "--odd-name.efx"}), "show",
         words({"--odd-name.efx"}), false, ""},
        {"a lone dash is a word", words({"show", "-"}), "show", words({"-"}), false, ""},
        {"unknown option", words({"show", "F", "--frobnicate"}), "", {}, false, "unknown option --frobnicate"},
        {"single-dash option", words({"show", "-k", "F"}), "", {}, false, "unknown option -k"},
        {"value missing at the end", words({"show", "F", "--key-file"}), "", {}, false, "--key-file needs a value"},
        {"empty value", words({"show", "F", "--app-dir="}), "", {}, false, "--app-dir needs a value"},
        {"two different keys", words({"--key-file", "A", "show", "F", "--key-file", "B"}), "", {}, false, "--key-file given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto line = EfxCommandLine::parse(c.line);
        // For an error case only the message fragment is checked and the other fields are skipped;
        // an empty fragment selects the success checks below.
        if (*c.error != '\0') {
            EXPECT_TRUE(line.error.contains(c.error)) << line.error;
            continue;
        }
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.arguments, c.arguments);
        EXPECT_EQ(line.help, c.help);
    }
}

} // namespace
