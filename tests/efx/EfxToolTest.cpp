// efx on the command line: pack and unpack round trip with a chosen key,
// show, options wherever they are typed, a plain effect rendered bit-exact,
// and the exit codes and messages of what goes wrong.
#include "ToolRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace headset;

namespace {

using testsupport::runTool;

// Each test gets a fresh temporary folder holding two keys and a small graph with nodes 1 and 3
// joined by one connection; the destructor removes the folder and every output written into it.
class EfxTool : public ::testing::Test {
protected:
    EfxTool() {
        folder.createDirectory();
        keyFile.replaceWithText("00112233445566778899aabb\n");
        otherKey.replaceWithText("ffeeddccbbaa998877665544\n");
        plain.replaceWithText(juce::String::fromUTF8(R"(<?xml version="1.0" encoding="UTF-8"?>
<FILTERGRAPH>
  <FILTER uid="1" x="0.5" y="0.05"><PLUGIN name="麦克风声音" format="Internal"/></FILTER>
  <FILTER uid="3" x="0.5" y="0.5"><PLUGIN name="另类变声" format="Internal"/>
    <PARAMETERS><PARAMETER name="Pitch" value="5"/></PARAMETERS></FILTER>
  <CONNECTION srcFilter="1" srcChannel="0" dstFilter="3" dstChannel="0"/>
</FILTERGRAPH>
)"));
    }
    ~EfxTool() override { folder.deleteRecursively(); }

    // Prepends --key-file and the key path, so every call through here names its key before the
    // command; args is taken by value so the caller's list is left as it was.
    testsupport::ToolResult efx(std::vector<std::string> args, const juce::File& key) {
        args.insert(args.begin(), {"--key-file", key.getFullPathName().toStdString()});
        return runTool(EFX_PATH, args);
    }
    std::string path(const juce::File& f) { return f.getFullPathName().toStdString(); }

    // getNonexistentChildFile picks a name not already taken, so folders left by earlier runs do
    // not collide. Members initialise in declaration order, and the four files below rely on
    // folder being set first.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("efx", "");
    juce::File keyFile = folder.getChildFile("effect.key");
    juce::File otherKey = folder.getChildFile("other.key");
    juce::File plain = folder.getChildFile("plain.xml");
    juce::File packed = folder.getChildFile("packed.efx");
};

TEST_F(EfxTool, PackUnpackAndShowRoundTripWithTheKey) {
    const auto packedRun = efx({"pack", path(plain), path(packed)}, keyFile);
    ASSERT_EQ(packedRun.exitCode, 0) << packedRun.output;
    // The packed file must be a whole number of 8-byte blocks and must not contain the graph's tag
    // in clear text.
    EXPECT_EQ(packed.getSize() % 8, 0);
    EXPECT_FALSE(packed.loadFileAsString().contains("FILTERGRAPH"));

    const auto back = folder.getChildFile("back.xml");
    // Unpack must give back the original text byte for byte, including the non-ASCII plugin names.
    ASSERT_EQ(efx({"unpack", path(packed), path(back)}, keyFile).exitCode, 0);
    EXPECT_EQ(back.loadFileAsString(), plain.loadFileAsString());

    const auto shown = efx({"show", path(packed)}, keyFile);
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    // show prints each node as uid, two spaces, name and format in brackets, each parameter as
    // name = value, and each connection as source:channel -> destination:channel; these searches
    // depend on that exact spacing.
    EXPECT_NE(shown.output.find("node 3  另类变声 [Internal]"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("Pitch = 5"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("connection 1:0 -> 3:0"), std::string::npos) << shown.output;
}

TEST_F(EfxTool, FailuresExitWithTheirCodeAndSayWhy) {
    // Packs first so the cases that show or render have a valid packed file to start from.
    ASSERT_EQ(efx({"pack", path(plain), path(packed)}, keyFile).exitCode, 0);
    const auto notGraph = folder.getChildFile("eq.xml");
    notGraph.replaceWithText("<EQ/>");
    const auto missingKey = folder.getChildFile("missing.key");
    const auto badKey = folder.getChildFile("bad.key");
    // A key file that exists but is too short, so the malformed-key path is taken rather than the
    // missing-file one.
    badKey.replaceWithText("0011");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        juce::File key;
        int exitCode;
        const char* says;
    };
    // The expected codes follow a pattern: 1 for bad or unreadable content and files, 2 for usage
    // errors on the command line, 3 for a missing or malformed key.
    const Case cases[] = {
        {"other key", {"show", path(packed)}, otherKey, 1, "Read File Err"},
        {"not a graph", {"pack", path(notGraph), path(folder.getChildFile("x.efx"))}, keyFile, 1, "Not a valid graph file"},
        {"missing input", {"unpack", path(folder.getChildFile("none.efx")), path(plain)}, keyFile, 1, "cannot read"},
        {"missing folder", {"pack", path(plain), path(folder.getChildFile("no/x.efx"))}, keyFile, 1, "folder does not exist"},
        {"missing key", {"show", path(packed)}, missingKey, 3, "is missing"},
        {"malformed key", {"show", path(packed)}, badKey, 3, "hexadecimal"},
        {"unknown command", {"frobnicate", path(packed)}, keyFile, 2, "unknown command frobnicate"},
        {"unknown option", {"show", path(packed), "--frobnicate"}, keyFile, 2, "unknown option"},
        {"option without value", {"show", path(packed), "--app-dir"}, keyFile, 2, "needs a value"},
        {"missing argument", {"pack", path(plain)}, keyFile, 2, "wrong number of arguments"},
        {"measure without effects", {"measure", path(plain)}, keyFile, 2, "wrong number of arguments"},
        {"render without wav", {"render", path(packed), path(plain), path(folder.getChildFile("o.wav"))}, keyFile, 1, "not a readable WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = efx(c.args, c.key);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    // The failed pack of a non-graph must not leave a partial output file behind.
    EXPECT_FALSE(folder.getChildFile("x.efx").exists());
}

// The key file and the application folder may be typed before the command,
// after it or after its arguments, in either spelling.
TEST_F(EfxTool, OptionsAreAcceptedBeforeOrAfterTheCommand) {
    ASSERT_EQ(efx({"pack", path(plain), path(packed)}, keyFile).exitCode, 0);
    // These runs call runTool directly rather than efx(), so the key option can stand in each
    // position.
    const auto key = path(keyFile), dir = path(folder);
    const std::vector<std::vector<std::string>> orders = {
        {"--key-file", key, "show", path(packed)},
        {"show", "--key-file", key, path(packed)},
        {"show", path(packed), "--key-file", key},
        {"show", path(packed), "--key-file=" + key},
        {"--app-dir", dir, "show", path(packed), "--key-file", key},
        {"show", "--app-dir=" + dir, path(packed), "--key-file", key},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        const auto run = runTool(EFX_PATH, order);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("node 3  另类变声 [Internal]"), std::string::npos) << run.output;
    }
    // Asking for help with a command and no file still exits 0 and prints the usage text.
    const auto help = runTool(EFX_PATH, {"show", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("options anywhere"), std::string::npos) << help.output;
}

// The plain voice (the microphone straight to both outputs) comes back from
// render bit for bit: every 16-bit value, and 24-bit values near the
// extremes and around zero, whatever order the options are typed in.
TEST_F(EfxTool, RenderOfThePlainVoiceIsBitExact) {
    const auto plainVoice = folder.getChildFile("plain-voice.xml");
    plainVoice.replaceWithText(juce::String::fromUTF8(R"(<?xml version="1.0" encoding="UTF-8"?>
<FILTERGRAPH>
  <FILTER uid="1" x="0.5" y="0.05"><PLUGIN name="麦克风声音" format="Internal"/></FILTER>
  <FILTER uid="2" x="0.5" y="0.95"><PLUGIN name="输出到播放或录音" format="Internal"/></FILTER>
  <CONNECTION srcFilter="1" srcChannel="0" dstFilter="2" dstChannel="0"/>
  <CONNECTION srcFilter="1" srcChannel="0" dstFilter="2" dstChannel="1"/>
</FILTERGRAPH>
)"));
    const auto effect = folder.getChildFile("plain-voice.efx");
    ASSERT_EQ(efx({"pack", path(plainVoice), path(effect)}, keyFile).exitCode, 0);

    struct Case {
        int bits;
        std::vector<int> values; // in the format's own width
    };
    // values hold samples in the format's own range: 16-bit covers all 65536 values, 24-bit covers
    // 20000 at the bottom, 40000 around zero and 20001 at the top, 80001 in all.
    Case cases[] = {{16, {}}, {24, {}}};
    for (int v = -32768; v <= 32767; ++v)
        cases[0].values.push_back(v);
    for (int v = -8388608; v < -8388608 + 20000; ++v)
        cases[1].values.push_back(v);
    for (int v = -20000; v < 20000; ++v)
        cases[1].values.push_back(v);
    for (int v = 8388607 - 20000; v <= 8388607; ++v)
        cases[1].values.push_back(v);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const auto in = folder.getChildFile("in.wav"), out = folder.getChildFile("out.wav");
        in.deleteFile();
        {
            // The writer lives in this block so that destroying it finishes and closes in.wav
            // before render reads it; it takes ownership of the released output stream.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(in.createOutputStream().release(), 48000.0, 1, c.bits, {}, 0));
            ASSERT_NE(writer, nullptr);
            std::vector<int> words;
            for (int v : c.values)
                words.push_back(int(uint32_t(v) << (32 - c.bits)));
            // The null pointer ends the channel list, giving one channel.
            const int* channels[] = {words.data(), nullptr};
            ASSERT_TRUE(writer->write(channels, int(words.size())));
        }
        // The options follow the arguments here, so render is also checked with late options.
        const auto run = runTool(EFX_PATH, {"render", path(effect), path(in), path(out), "--key-file", path(keyFile),
                                            "--app-dir", path(folder)});
        ASSERT_EQ(run.exitCode, 0) << run.output;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(out.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(int(reader->bitsPerSample), c.bits);
        // The mono input must come back on two channels, matching the graph's two connections into
        // the output node.
        ASSERT_EQ(reader->numChannels, 2u);
        ASSERT_EQ(reader->lengthInSamples, juce::int64(c.values.size()));
        std::vector<int> left(c.values.size()), right(c.values.size());
        int* channels[] = {left.data(), right.data()};
        // Reading as integers returns left-justified values again; false asks for no copies of
        // channels into extra destinations.
        ASSERT_TRUE(reader->read(channels, 2, 0, int(c.values.size()), false));
        int differing = 0;
        for (size_t i = 0; i < c.values.size(); ++i) {
            // The arithmetic right shift undoes the writer's shift, by 8 for 24-bit samples.
            // Mismatches on both channels are counted rather than asserted per sample, so a
            // failure reports one total.
            differing += (left[i] >> (32 - c.bits)) != c.values[i];
            differing += (right[i] >> (32 - c.bits)) != c.values[i];
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
