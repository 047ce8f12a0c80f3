// efx on the command line: pack and unpack round trip with a chosen key,
// show, and the exit codes and messages of what goes wrong.
#include "ToolRunner.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace {

using testsupport::runTool;

class EfxTool : public ::testing::Test {
protected:
    EfxTool()
    {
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

    testsupport::ToolResult efx(std::vector<std::string> args, const juce::File& key)
    {
        args.insert(args.begin(), {"--key-file", key.getFullPathName().toStdString()});
        return runTool(EFX_PATH, args);
    }
    std::string path(const juce::File& f) { return f.getFullPathName().toStdString(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("efx", "");
    juce::File keyFile = folder.getChildFile("effect.key");
    juce::File otherKey = folder.getChildFile("other.key");
    juce::File plain = folder.getChildFile("plain.xml");
    juce::File packed = folder.getChildFile("packed.efx");
};

TEST_F(EfxTool, PackUnpackAndShowRoundTripWithTheKey)
{
    const auto packedRun = efx({"pack", path(plain), path(packed)}, keyFile);
    ASSERT_EQ(packedRun.exitCode, 0) << packedRun.output;
    EXPECT_EQ(packed.getSize() % 8, 0);
    EXPECT_FALSE(packed.loadFileAsString().contains("FILTERGRAPH"));

    const auto back = folder.getChildFile("back.xml");
    ASSERT_EQ(efx({"unpack", path(packed), path(back)}, keyFile).exitCode, 0);
    EXPECT_EQ(back.loadFileAsString(), plain.loadFileAsString());

    const auto shown = efx({"show", path(packed)}, keyFile);
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("node 3  另类变声 [Internal]"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("Pitch = 5"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("connection 1:0 -> 3:0"), std::string::npos) << shown.output;
}

TEST_F(EfxTool, FailuresExitWithTheirCodeAndSayWhy)
{
    ASSERT_EQ(efx({"pack", path(plain), path(packed)}, keyFile).exitCode, 0);
    const auto notGraph = folder.getChildFile("eq.xml");
    notGraph.replaceWithText("<EQ/>");
    const auto missingKey = folder.getChildFile("missing.key");
    const auto badKey = folder.getChildFile("bad.key");
    badKey.replaceWithText("0011");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        juce::File key;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"other key", {"show", path(packed)}, otherKey, 1, "Read File Err"},
        {"not a graph", {"pack", path(notGraph), path(folder.getChildFile("x.efx"))}, keyFile, 1,
         "Not a valid graph file"},
        {"missing input", {"unpack", path(folder.getChildFile("none.efx")), path(plain)}, keyFile, 1, "cannot read"},
        {"missing folder", {"pack", path(plain), path(folder.getChildFile("no/x.efx"))}, keyFile, 1,
         "folder does not exist"},
        {"missing key", {"show", path(packed)}, missingKey, 3, "is missing"},
        {"malformed key", {"show", path(packed)}, badKey, 3, "hexadecimal"},
        {"unknown command", {"frobnicate", path(packed)}, keyFile, 2, "usage"},
        {"missing argument", {"pack", path(plain)}, keyFile, 2, "usage"},
        {"render without wav", {"render", path(packed), path(plain), path(folder.getChildFile("o.wav"))}, keyFile,
         1, "not a readable WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = efx(c.args, c.key);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_FALSE(folder.getChildFile("x.efx").exists());
}

} // namespace
