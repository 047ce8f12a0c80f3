// The component holder with real VST3 bundles: a comps folder laid out like
// the application's, with the built EQ2 bundle also standing in (under their
// names) for the voice changer and the de-noiser, which the holder treats
// alike.
#include "components/ComponentPlugins.h"

#include <gtest/gtest.h>

namespace {

using components::ComponentPlugins;
using components::ComponentSlot;

class ComponentPluginsVst3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(eq2Bundle.isDirectory()) << eq2Bundle.getFullPathName();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // A copy of the EQ2 bundle under another bundle name; the shared object
    // inside a Linux VST3 bundle carries the bundle's name too.
    void addBundle(const juce::String& name)
    {
        const auto bundle = folder.getChildFile("comps").getChildFile(name);
        ASSERT_TRUE(eq2Bundle.copyDirectoryTo(bundle));
        const auto binaries = bundle.getChildFile("Contents/x86_64-linux");
        ASSERT_TRUE(binaries.getChildFile("EQ2.so")
                        .moveFileTo(binaries.getChildFile(bundle.getFileNameWithoutExtension() + ".so")));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File eq2Bundle = juce::File(EQ2_COMPS_DIR).getChildFile("EQ2.vst3");
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("components-test", "");
};

TEST_F(ComponentPluginsVst3, MissingCompsFolderLeavesEverySlotEmpty)
{
    ComponentPlugins plugins;
    plugins.loadComponentPlugins(folder);
    for (auto slot : components::kAllComponentSlots)
        EXPECT_EQ(plugins.get(slot), nullptr);
    plugins.prepareEqComponent(48000.0);
    plugins.setMicDenoiseAmount(50.0);
    plugins.setParameter(ComponentSlot::eq, 0, 0.7f);
    EXPECT_FALSE(plugins.getParameter(ComponentSlot::eq, 0).has_value());
    plugins.shutdown();
}

TEST_F(ComponentPluginsVst3, LoadsWhatIsThereAndPreparesIt)
{
    addBundle("EQ2.vst3");
    ComponentPlugins plugins;
    plugins.loadComponentPlugins(folder);
    auto* eq = plugins.get(ComponentSlot::eq);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(plugins.get(ComponentSlot::voiceChanger), nullptr);
    EXPECT_EQ(plugins.get(ComponentSlot::denoise1), nullptr);
    EXPECT_EQ(eq->getSampleRate(), 44100.0);
    EXPECT_EQ(eq->getBlockSize(), 512);

    plugins.prepareEqComponent(96000.0);
    EXPECT_EQ(eq->getSampleRate(), 96000.0);

    // The equaliser panel's mapping: +10 dB on band 7.
    plugins.setParameter(ComponentSlot::eq, 7, 34.0f / 48.0f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::eq, 7), 34.0f / 48.0f);
    plugins.shutdown();
    EXPECT_EQ(plugins.get(ComponentSlot::eq), nullptr);
}

TEST_F(ComponentPluginsVst3, FourDenoiseInstancesAreIndependent)
{
    addBundle("Manipulator.vst3");
    addBundle("EQ2.vst3");
    addBundle("RX 6 Voice De-noise.vst3");
    ComponentPlugins plugins;
    plugins.loadComponentPlugins(folder);
    for (auto slot : components::kAllComponentSlots)
        ASSERT_NE(plugins.get(slot), nullptr);
    EXPECT_NE(plugins.get(ComponentSlot::denoise1), plugins.get(ComponentSlot::denoise4));

    plugins.setMicDenoiseAmount(50.0);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 6), 0.4f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 7), 0.4f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise3, 6), 0.5f);
    plugins.shutdown();
}

} // namespace
