// An LV2 plug-in from a Debian package (swh-lv2's "Simple amplifier") in an
// effect file: named by its URI, it loads into the graph and processes the
// microphone; its setting, saved in the node's state, comes back with the
// effect.
#include "MessageLoop.h"
#include "graph/GraphFileCipher.h"
#include "graph/PluginGraph.h"
#include "internalformat/InternalPluginFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace headset;

namespace {

using namespace std::chrono_literals;

// LV2 identifies a plug-in by URI, and findAllTypesForFile below takes this URI in place of a file
// path.
constexpr const char* kAmpUri = "http://plugin.org.uk/swh-plugins/amp";

class Lv2PluginGraph : public ::testing::Test {
protected:
    Lv2PluginGraph() {
        // Adds only the formats this JUCE build can host, so lv2() returns nullptr when LV2
        // hosting is off.
        formats.addDefaultFormats();
        // The holder's factory returns nullptr for every slot, so the internal format's component
        // entries have nothing behind them.
        formats.addFormat(new internalformat::InternalPluginFormat(*holder));
        folder.createDirectory();
    }
    ~Lv2PluginGraph() override { folder.deleteRecursively(); }

    juce::AudioPluginFormat* lv2() const {
        for (auto* format : formats.getFormats())
            if (format->getName() == "LV2")
                return format;
        return nullptr;
    }

    // Microphone -> amplifier -> output 0; the amplifier's gain in readable
    // form when `gainText` is given.
    juce::File effectFile(const juce::PluginDescription& amp, const char* gainText = nullptr) {
        juce::XmlElement document("FILTERGRAPH");
        internalformat::InternalPluginFormat internal(*holder);
        // Internal entries 0 and 1 serve as the input and output nodes and get uids 1 and 2; the
        // amplifier gets uid 5, pairing by index with uids.
        const juce::PluginDescription* descriptions[] = {&internal.getAllTypes()[0], &internal.getAllTypes()[1], &amp};
        const int uids[] = {1, 2, 5};
        for (int i = 0; i < 3; ++i) {
            auto* filter = document.createNewChildElement("FILTER");
            filter->setAttribute("uid", uids[i]);
            // createXml returns a unique_ptr, and release passes ownership to the document.
            filter->addChildElement(descriptions[i]->createXml().release());
            // Only the amplifier node gets a PARAMETERS element, naming the parameter and giving
            // its readable value, such as "6".
            if (uids[i] == 5 && gainText != nullptr) {
                auto* parameter = filter->createNewChildElement("PARAMETERS")->createNewChildElement("PARAMETER");
                parameter->setAttribute("name", "Amps gain (dB)");
                parameter->setAttribute("value", gainText);
            }
        }
        // Two connections on channel 0 only, 1 to 5 and 5 to 2, so channel 1 passes through
        // unconnected.
        for (const auto& [src, dst] : {std::pair{1, 5}, {5, 2}}) {
            auto* connection = document.createNewChildElement("CONNECTION");
            connection->setAttribute("srcFilter", src);
            connection->setAttribute("srcChannel", 0);
            connection->setAttribute("dstFilter", dst);
            connection->setAttribute("dstChannel", 0);
        }
        // Encrypted with the fixture's key, the same key each PluginGraph is built with; each call
        // overwrites amp.efx.
        const auto bytes = graph::GraphFileCipher(key).encrypt(document.toString());
        auto file = folder.getChildFile("amp.efx");
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<components::ComponentPlugins> holder = std::make_unique<components::ComponentPlugins>(
        [](components::ComponentSlot, const juce::PluginDescription&, double, int) { return nullptr; });
    juce::AudioPluginFormatManager formats;
    graph::GraphFileKey key = graph::GraphFileKey::fromHex("0123456789abcdef01234567");
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("lv2", "");
};

// Gain in dB from graph input 0 to output 0 for a 440 Hz tone at 48 kHz.
double measureGainDb(juce::AudioProcessorGraph& g) {
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 480;
    // Stereo at 48 kHz with 480-sample blocks, 10 ms each.
    g.setPlayConfigDetails(2, 2, kRate, kBlock);
    g.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    double in = 0, out = 0;
    int n = 0;
    // Twenty blocks, 200 ms in all; n keeps counting across blocks, so the sine's phase stays
    // continuous.
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < kBlock; ++i, ++n) {
            // Channel 1 is zeroed on each pass because processBlock leaves the previous output in
            // the buffer.
            buffer.setSample(0, i, 0.2f * float(std::sin(2 * juce::MathConstants<double>::pi * 440.0 * n / kRate)));
            buffer.setSample(1, i, 0.0f);
        }
        // The input RMS is taken before processBlock overwrites the buffer in place.
        const double level = buffer.getRMSLevel(0, 0, kBlock);
        g.processBlock(buffer, midi);
        // Blocks 0 and 1 are left out, so only blocks 2 to 19 count toward both sums.
        if (block >= 2) {
            in += level;
            out += buffer.getRMSLevel(0, 0, kBlock);
        }
    }
    // Compares summed RMS values; output at twice the input gives 20·log10(2) ≈ 6.02 dB, within
    // the tests' 0.05 tolerance of 6.
    return 20.0 * std::log10(out / in);
}

TEST_F(Lv2PluginGraph, AnInstalledPluginNamedByItsUriLoadsFromAnEffectFileWithItsSettingAndProcesses) {
    ASSERT_NE(lv2(), nullptr) << "LV2 hosting is on";
    juce::OwnedArray<juce::PluginDescription> found;
    lv2()->findAllTypesForFile(found, kAmpUri);
    ASSERT_EQ(found.size(), 1) << "swh-lv2 is installed (scripts/install-deps.sh)";
    EXPECT_EQ(found[0]->pluginFormatName, "LV2");
    // Matches the uid effectFile gives the amplifier.
    const juce::AudioProcessorGraph::NodeID ampNode(5);

    // The user sets +6 dB on the amplifier and saves the effect.
    const auto saved = folder.getChildFile("louder.efx");
    {
        graph::PluginGraph document(formats, folder, key);
        // Waits for the two I/O nodes before loading, so the effect file is applied to a settled
        // document.
        ASSERT_TRUE(testloop::pumpUntil([&] { return document.graph.getNumNodes() == 2; }, 5s));
        ASSERT_TRUE(document.loadDocument(effectFile(*found[0])).wasOk());
        auto* amp = document.graph.getNodeForId(ampNode);
        ASSERT_NE(amp, nullptr) << "the LV2 node was created";
        EXPECT_EQ(document.graph.getConnections().size(), 2u);
        EXPECT_NEAR(measureGainDb(document.graph), 0.0, 0.05) << "the amplifier's default";
        // The first parameter is taken as the gain, and the name check below confirms it.
        auto* gain = amp->getProcessor()->getParameters()[0];
        ASSERT_EQ(gain->getName(100), "Amps gain (dB)");
        // getValueForText turns the dB text "6" into the parameter's normalised value.
        gain->setValueNotifyingHost(gain->getValueForText("6"));
        EXPECT_NEAR(measureGainDb(document.graph), 6.0, 0.05);
        // The document is destroyed at the closing brace, so the reopened graph below starts from
        // the saved file alone.
        ASSERT_TRUE(document.saveDocument(saved).wasOk());
    }

    // Opened again: the plug-in comes back with its setting in the node's state.
    graph::PluginGraph reopened(formats, folder, key);
    ASSERT_TRUE(testloop::pumpUntil([&] { return reopened.graph.getNumNodes() == 2; }, 5s));
    ASSERT_TRUE(reopened.loadDocument(saved).wasOk());
    ASSERT_NE(reopened.graph.getNodeForId(ampNode), nullptr);
    const double gainDb = measureGainDb(reopened.graph);
    // Adds the measured gain to the test report as a property.
    RecordProperty("gain dB", juce::String(gainDb, 2).toStdString());
    EXPECT_NEAR(gainDb, 6.0, 0.05) << "the amplifier runs with the effect's +6 dB";
}

// An effect source may set a plug-in's parameters in readable form; JUCE's
// LV2 host would drop values set before the node first runs.
TEST_F(Lv2PluginGraph, ReadableParametersOfAnLv2NodeSetThePlugin) {
    juce::OwnedArray<juce::PluginDescription> found;
    ASSERT_NE(lv2(), nullptr);
    lv2()->findAllTypesForFile(found, kAmpUri);
    ASSERT_EQ(found.size(), 1);
    // A positive and a negative gain, each loaded into a new document with no initial pump.
    for (const auto& [text, expectedDb] : {std::pair{"6", 6.0}, {"-12", -12.0}}) {
        SCOPED_TRACE(text);
        graph::PluginGraph document(formats, folder, key);
        ASSERT_TRUE(document.loadDocument(effectFile(*found[0], text)).wasOk());
        ASSERT_NE(document.graph.getNodeForId(juce::AudioProcessorGraph::NodeID(5)), nullptr);
        EXPECT_NEAR(measureGainDb(document.graph), expectedDb, 0.05);
    }
}

} // namespace
