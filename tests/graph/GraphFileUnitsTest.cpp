// The pieces under the effect document: the deployment key, the cipher,
// the guard in front of the XML parser and the plug-in path rules.
#include "graph/GraphFileCipher.h"
#include "graph/GraphFileKey.h"
#include "graph/GraphTextGuard.h"
#include "graph/PluginFileRules.h"

#include <gtest/gtest.h>

namespace {

using headset::graph::GraphFileCipher;
using headset::graph::GraphFileKey;
using headset::graph::GraphTextGuard;
using headset::graph::PluginFileRules;

// Copies size() bytes rather than stopping at a zero byte, so the guard case with an embedded NUL
// reaches the guard whole.
juce::MemoryBlock bytesOf(const std::string& text) { return {text.data(), text.size()}; }

TEST(GraphFileKey, ReadsTwentyFourHexDigitsAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Whitespace around the digits is trimmed and upper case is accepted, with toHex giving lower
    // case back. Inner spaces, a wrong digit count and non-hex digits are refused, and error() is
    // empty exactly when the key is valid.
    const Case cases[] = {
        {"00112233445566778899aabb", true},
        {"  00112233445566778899AABB\n", true},
        {"00112233445566778899aab", false},    // 23 digits
        {"00112233445566778899aabbcc", false}, // 26 digits
        {"00112233445566778899aabg", false},   // not hex
        {"0011 2233445566778899aabb", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto key = GraphFileKey::fromHex(c.text);
        EXPECT_EQ(key.isValid(), c.valid);
        EXPECT_EQ(key.error().isEmpty(), c.valid);
        if (c.valid) {
            EXPECT_EQ(key.toHex(), "00112233445566778899aabb");
        }
    }
}

// forApplication reads the file that locationIn names under the folder. When it is absent, the
// error names the missing setting/effect.key; when its text is not a key, the error mentions
// hexadecimal. A valid line ending in a newline is accepted.
TEST(GraphFileKey, FileBesideTheExecutableMissingOrMalformedGivesAClearError) {
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("key", "");
    EXPECT_FALSE(GraphFileKey::forApplication(folder).isValid());
    EXPECT_TRUE(GraphFileKey::forApplication(folder).error().contains("setting/effect.key is missing"));

    const auto file = GraphFileKey::locationIn(folder);
    ASSERT_TRUE(file.create());
    file.replaceWithText("not a key\n");
    EXPECT_TRUE(GraphFileKey::forApplication(folder).error().contains("hexadecimal"));
    file.replaceWithText("a0a1a2a3a4a5a6a7a8a9aaab\n");
    EXPECT_TRUE(GraphFileKey::forApplication(folder).isValid());
    folder.deleteRecursively();
}

TEST(GraphFileCipher, EncryptsTextAndZeroInWholeBlocksAndOnlyItsKeyDecrypts) {
    const auto key = GraphFileKey::fromHex("00112233445566778899aabb");
    const auto other = GraphFileKey::fromHex("00112233445566778899aabc");
    const juce::String text = juce::String::fromUTF8("<FILTERGRAPH name=\"麦克风声音\"/>");
    // Appending 0 to 8 spaces covers every length modulo 8. The sealed size is always a whole
    // number of 8-byte blocks and strictly longer than the UTF-8 text, so a text that is already a
    // block multiple still gains bytes.
    for (int extra = 0; extra < 9; ++extra) {
        const auto padded = text + juce::String::repeatedString(" ", extra);
        const auto sealed = GraphFileCipher(key).encrypt(padded);
        ASSERT_EQ(sealed.getSize() % 8, 0u);
        EXPECT_GT(sealed.getSize(), size_t(padded.getNumBytesAsUTF8()));
        const auto opened = GraphFileCipher(key).decrypt(sealed);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->toString(), padded);
        const auto wrong = GraphFileCipher(other).decrypt(sealed);
        // A key one digit off may fail to decrypt or may yield other text; either passes, and only
        // the original text coming back fails.
        EXPECT_TRUE(!wrong || wrong->toString() != padded);
    }
    // Empty and 7-byte inputs are not whole blocks and are refused; a default-constructed key
    // encrypts to nothing and decrypts nothing.
    EXPECT_FALSE(GraphFileCipher(key).decrypt({}).has_value());
    EXPECT_FALSE(GraphFileCipher(key).decrypt(juce::MemoryBlock(7, true)).has_value());
    EXPECT_TRUE(GraphFileCipher(GraphFileKey()).encrypt(text).isEmpty());
    EXPECT_FALSE(GraphFileCipher(GraphFileKey()).decrypt(GraphFileCipher(key).encrypt(text)).has_value());
}

TEST(GraphTextGuard, AcceptsGraphDocumentsOnly) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // Forty nested elements must exceed the guard's depth limit, while twenty siblings, whose
    // depth stays at two, must not. The bracket inside the quoted attribute and the ones inside
    // the comment must not count as nesting.
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += "<a>";
    std::string shallow = "<FILTERGRAPH>";
    for (int i = 0; i < 20; ++i) shallow += "<FILTER x=\"<a>\"/>"; // siblings, and a quoted bracket
    shallow += "</FILTERGRAPH>";
    // Accepted: a closed FILTERGRAPH root with an optional leading XML declaration. Refused:
    // another root, an unclosed root, a DOCTYPE with entities, a processing instruction inside the
    // document, bytes that are not UTF-8, an embedded NUL and empty input.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH/>", true},
        {shallow, true},
        {"<FILTERGRAPH><!-- <a><a><a> --></FILTERGRAPH>", true},
        {"<OTHER/>", false},
        {"not xml at all", false},
        {"<FILTERGRAPH>", false},
        {"<FILTERGRAPH>" + nested + "</FILTERGRAPH>", false},
        {"<!DOCTYPE FILTERGRAPH [<!ENTITY a \"aaaa\">]><FILTERGRAPH>&a;</FILTERGRAPH>", false},
        // A processing instruction inside the document (JUCE's parser loops on this one).
        {"<?xml version=\"1.0\"?>\n<FILTERGRAPH>\n <FILTER/> =\"x\"<?xml version=\"1.0\" encoding=\"UTF-8/\"?>>\n", false},
        {"<FILTERGRAPH><?pi?></FILTERGRAPH>", false},
        {"<FILTERGRAPH>\xff\xfe</FILTERGRAPH>", false},
        {std::string("<FILTERGRAPH>\0</FILTERGRAPH>", 27), false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(GraphTextGuard::parse(bytesOf(c.text)) != nullptr, c.accepted);
    }
}

TEST(PluginFileRules, KeepOnlyTheLastPathComponentInsideVstAndLv2ByUri) {
    const juce::File vst("/opt/app/vst");
    struct Case {
        const char* format;
        const char* stored;
        const char* loaded; // nullptr: refused
    };
    // File-based formats keep only the last component of a Windows or POSIX path and resolve it
    // inside the vst folder, so ".." steps vanish; a last component that is empty, "." or ".." is
    // refused. LV2 identifiers stay as URIs unless they are empty, a file: URI or an absolute
    // path. Internal names pass unchanged.
    const Case cases[] = {
        {"VST", "C:\\Program Files\\Steinberg\\VstPlugins\\Delay.dll", "/opt/app/vst/Delay.dll"},
        {"VST", "Delay.dll", "/opt/app/vst/Delay.dll"},
        {"VST", "../../x", "/opt/app/vst/x"},
        {"VST", "..\\..\\x.dll", "/opt/app/vst/x.dll"},
        {"VST3", "/usr/lib/vst3/Reverb.vst3", "/opt/app/vst/Reverb.vst3"},
        {"VST3", "/home/u/evil/..", nullptr},
        {"VST3", "C:\\plugins\\.", nullptr},
        {"VST3", "C:\\plugins\\", nullptr},
        {"VST3", "", nullptr},
        {"LADSPA", "/usr/lib/ladspa/amp.so", "/opt/app/vst/amp.so"},
        {"LV2", "http://lsp-plug.in/plugins/lv2/comp_delay_x2_stereo", "http://lsp-plug.in/plugins/lv2/comp_delay_x2_stereo"},
        {"LV2", "urn:example:gain", "urn:example:gain"},
        {"LV2", "file:///tmp/evil.lv2/", nullptr},
        {"LV2", "/tmp/evil.lv2", nullptr},
        {"LV2", "", nullptr},
        {"Internal", "降噪A", "降噪A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.stored);
        juce::PluginDescription d;
        d.pluginFormatName = c.format;
        d.fileOrIdentifier = juce::String::fromUTF8(c.stored);
        // confine rewrites fileOrIdentifier in place, and its result says whether the description
        // may be loaded.
        const bool allowed = PluginFileRules::confine(d, vst);
        EXPECT_EQ(allowed, c.loaded != nullptr);
        if (allowed) {
            EXPECT_EQ(d.fileOrIdentifier, juce::String::fromUTF8(c.loaded));
        }
    }
}

} // namespace
