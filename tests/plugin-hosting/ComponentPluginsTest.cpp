// The component holder's orders and skips, with stand-in instances that log
// what happens to them.
#include "components/ComponentDescriptions.h"
#include "components/ComponentPlugins.h"
#include "StandInInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace headset;

namespace {

using components::ComponentPlugins;
using components::ComponentSlot;

// Short names used in every logged event; the table is indexed by `components::indexOf`.
const char* slotName(ComponentSlot slot) {
    static const char* const names[] = {"voice", "eq", "dn1", "dn2", "dn3", "dn4"};
    return names[components::indexOf(slot)];
}

// Logs its creation-time slot on prepare and on deletion into the fixture's shared event list, and
// carries eight parameters (indices 0 to 7) for the parameter tests.
class FakeComponent final : public testsupport::StandInInstance {
public:
    FakeComponent(ComponentSlot s, std::vector<std::string>& events, const ComponentPlugins*& holder)
        : StandInInstance(slotName(s), BusesProperties()), slot(s), log(events), holderRef(holder) {
        for (int i = 0; i < 8; ++i)
            addHostedParameter(std::make_unique<testsupport::StandInParameter>(i));
    }
    // A null holder, or a slot that no longer returns this instance, counts as already cleared.
    // The suffix shows that the holder deleted an instance while its slot still pointed at it.
    ~FakeComponent() override {
        const bool slotAlreadyEmpty = holderRef == nullptr || holderRef->get(slot) != this;
        log.push_back(std::string("delete ") + slotName(slot) + (slotAlreadyEmpty ? "" : " (slot still set)"));
    }

    // The rate is truncated to an integer, so 44100.0 logs as "44100".
    void prepareToPlay(double rate, int block) override {
        log.push_back(std::string("prepare ") + slotName(slot) + " " + std::to_string(int(rate)) + " " +
                      std::to_string(block));
    }

private:
    ComponentSlot slot;
    std::vector<std::string>& log;
    // A reference to the fixture's pointer rather than a copy, so the destructor sees the holder
    // that the test set after the instances were made.
    const ComponentPlugins*& holderRef;
};

class ComponentPluginsOrder : public ::testing::Test {
protected:
    // Makes every slot except those listed in `missing`.
    ComponentPlugins::Factory factory(std::vector<ComponentSlot> missing = {}) {
        // Logs the create event before checking `missing`, so a slot that gets no instance still
        // appears as created but never as prepared.
        return [this, missing](ComponentSlot slot, const juce::PluginDescription& d, double rate, int block)
                   -> std::unique_ptr<juce::AudioPluginInstance> {
            events.push_back(std::string("create ") + slotName(slot) + " " + d.name.toStdString() + " " +
                             std::to_string(int(rate)) + " " + std::to_string(block));
            if (std::find(missing.begin(), missing.end(), slot) != missing.end())
                return nullptr;
            return std::make_unique<FakeComponent>(slot, events, holder);
        };
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> events;
    // Stays null until each test points it at its ComponentPlugins right after constructing it.
    const ComponentPlugins* holder = nullptr;
};

// Voice and eq are each prepared right after they are made, while the four denoise slots are all
// made before any is prepared; every step uses 44100 Hz and 512 samples.
TEST_F(ComponentPluginsOrder, LoadCreatesAndPreparesInTheFixedOrder) {
    ComponentPlugins plugins(factory());
    holder = &plugins;
    plugins.loadComponentPlugins(juce::File("/nowhere"));
    const std::vector<std::string> expected = {
        "create voice BV-MP 44100 512",
        "prepare voice 44100 512",
        "create eq BV-MP 44100 512",
        "prepare eq 44100 512",
        "create dn1 BV-DN 44100 512",
        "create dn2 BV-DN 44100 512",
        "create dn3 BV-DN 44100 512",
        "create dn4 BV-DN 44100 512",
        "prepare dn1 44100 512",
        "prepare dn2 44100 512",
        "prepare dn3 44100 512",
        "prepare dn4 44100 512",
    };
    EXPECT_EQ(events, expected);
    plugins.shutdown();
}

// With voice and dn2 returning null, their create lines remain but their prepare lines drop out,
// and the other slots keep their places.
TEST_F(ComponentPluginsOrder, EmptySlotsAreSkippedWhenPreparing) {
    ComponentPlugins plugins(factory({ComponentSlot::voiceChanger, ComponentSlot::denoise2}));
    holder = &plugins;
    plugins.loadComponentPlugins(juce::File("/nowhere"));
    const std::vector<std::string> expected = {
        "create voice BV-MP 44100 512",
        "create eq BV-MP 44100 512",
        "prepare eq 44100 512",
        "create dn1 BV-DN 44100 512",
        "create dn2 BV-DN 44100 512",
        "create dn3 BV-DN 44100 512",
        "create dn4 BV-DN 44100 512",
        "prepare dn1 44100 512",
        "prepare dn3 44100 512",
        "prepare dn4 44100 512",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(plugins.get(ComponentSlot::voiceChanger), nullptr);
    EXPECT_EQ(plugins.get(ComponentSlot::denoise2), nullptr);
    plugins.shutdown();
}

// Denoise slots go first, then voice, then eq. No event carries "(slot still set)", which shows
// each slot is emptied before its instance is deleted.
TEST_F(ComponentPluginsOrder, ShutdownDeletesInTheFixedOrderWithSlotsClearedFirst) {
    ComponentPlugins plugins(factory());
    holder = &plugins;
    plugins.loadComponentPlugins(juce::File("/nowhere"));
    events.clear();
    plugins.shutdown();
    const std::vector<std::string> expected = {"delete dn1", "delete dn2", "delete dn3",
                                               "delete dn4", "delete voice", "delete eq"};
    EXPECT_EQ(events, expected);
    for (auto slot : components::kAllComponentSlots)
        EXPECT_EQ(plugins.get(slot), nullptr);
}

// The first two events show the voice slot's old instance deleted before its replacement is made.
TEST_F(ComponentPluginsOrder, LoadingAgainReleasesTheOldInstanceFirst) {
    ComponentPlugins plugins(factory());
    holder = &plugins;
    plugins.loadComponentPlugins(juce::File("/nowhere"));
    events.clear();
    plugins.loadComponentPlugins(juce::File("/nowhere"));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "delete voice");
    EXPECT_EQ(events[1], "create voice BV-MP 44100 512");
    plugins.shutdown();
}

// At amount 50, denoise4 entries 6 and 7 read 0.4 and denoise1 entry 6 reads 0.5; at 100, denoise4
// entry 7 reads 0.8. Strength4 then moves only entry 7, and prepareEqComponent prepares only eq,
// keeping block size 512.
TEST_F(ComponentPluginsOrder, DenoiseAndEqOperationsReachTheirSlotsOnly) {
    ComponentPlugins plugins(factory());
    holder = &plugins;
    plugins.loadComponentPlugins(juce::File("/nowhere"));
    events.clear();

    plugins.setMicDenoiseAmount(50.0);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 6), 0.4f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 7), 0.4f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise1, 6), 0.5f);
    plugins.setMicDenoiseAmount(100.0);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 7), 0.8f);

    plugins.setDenoiseStrength4(0.25f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 7), 0.25f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 6), 0.8f);

    plugins.prepareEqComponent(96000.0);
    EXPECT_EQ(events, std::vector<std::string>{"prepare eq 96000 512"});
    plugins.shutdown();
}

// With denoise4 empty, its operations do nothing and its get returns no value. Indices 8 and -1
// are outside eq's eight entries, so sets are ignored and gets are empty, while index 3
// round-trips.
TEST_F(ComponentPluginsOrder, ParameterAccessSkipsEmptySlotsAndMissingEntries) {
    ComponentPlugins plugins(factory({ComponentSlot::denoise4}));
    holder = &plugins;
    plugins.loadComponentPlugins(juce::File("/nowhere"));

    plugins.setMicDenoiseAmount(50.0); // slot empty: nothing happens
    plugins.setDenoiseStrength4(0.1f);
    plugins.prepareEqComponent(48000.0);
    EXPECT_FALSE(plugins.getParameter(ComponentSlot::denoise4, 6).has_value());

    plugins.setParameter(ComponentSlot::eq, 8, 0.9f); // the stand-ins have entries 0..7
    plugins.setParameter(ComponentSlot::eq, -1, 0.9f);
    EXPECT_FALSE(plugins.getParameter(ComponentSlot::eq, 8).has_value());
    EXPECT_FALSE(plugins.getParameter(ComponentSlot::eq, -1).has_value());
    plugins.setParameter(ComponentSlot::eq, 3, 0.9f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::eq, 3), 0.9f);
    plugins.shutdown();
}

// Counts a block run on an instance that is not (or no longer) prepared or
// alive. The marks are plain fields on purpose: written by the message
// thread and read by the audio thread, they are what the thread sanitizer
// checks the hand-over with.
class MarkedComponent final : public testsupport::StandInInstance {
public:
    MarkedComponent(std::atomic<int>& unpreparedBlocks, std::atomic<int>& deadBlocks)
        : StandInInstance("marked"), unprepared(unpreparedBlocks), dead(deadBlocks) {
    }
    // Zeroing the mark lets processBlock count a block that reaches an instance after its
    // destructor has run.
    ~MarkedComponent() override { mark = 0; }

    void prepareToPlay(double, int) override { prepared = true; }
    void releaseResources() override { prepared = false; }
    // The dead check comes first, so a destroyed instance is never also counted as unprepared.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
        if (mark != kAlive)
            dead.fetch_add(1);
        else if (!prepared)
            unprepared.fetch_add(1);
        buffer.applyGain(0.5f);
    }
    using juce::AudioPluginInstance::processBlock;

private:
    static constexpr int kAlive = 0x600D;
    int mark = kAlive;
    bool prepared = false;
    std::atomic<int>& unprepared;
    std::atomic<int>& dead;
};

TEST(ComponentPluginsHandOver, ReloadingAndShutdownWhileTheAudioThreadRunsEverySlot) {
    juce::ScopedJuceInitialiser_GUI juce;
    std::atomic<int> unpreparedBlocks{0}, deadBlocks{0};
    // Every slot gets a MarkedComponent whatever its description, so all six are exercised the
    // same way.
    ComponentPlugins plugins([&](ComponentSlot, const juce::PluginDescription&, double, int) {
        return std::make_unique<MarkedComponent>(unpreparedBlocks, deadBlocks);
    });
    plugins.loadComponentPlugins(juce::File("/nowhere"));

    // The audio path: every slot, block after block, as the playback stage
    // and the wrappers in a graph take them.
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    // Runs each slot that `use` hands out, block after block, while the main thread reloads and
    // shuts down the holder.
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 240);
        juce::MidiBuffer midi;
        while (!stop.load()) {
            for (auto slot : components::kAllComponentSlots)
                if (auto instance = plugins.use(slot)) {
                    instance->processBlock(buffer, midi);
                    blocks.fetch_add(1);
                }
            buffer.clear();
        }
    });
    // Waits for 60 more blocks, about ten passes over six filled slots. The 20 s deadline keeps a
    // stalled audio thread from hanging the test.
    auto letAudioRun = [&] {
        const long from = blocks.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (blocks.load() < from + 60 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };

    // Every round replaces all instances; rounds 3, 7, … 39 also shut down and reload, giving ten
    // shutdowns in all.
    for (int round = 0; round < 40; ++round) {
        letAudioRun();
        plugins.loadComponentPlugins(juce::File("/nowhere")); // every instance replaced
        if (round % 4 == 3) {
            letAudioRun();
            plugins.shutdown(); // every instance deleted; the audio path finds the slots empty
            plugins.loadComponentPlugins(juce::File("/nowhere"));
        }
    }
    letAudioRun();
    plugins.shutdown();
    stop = true;
    audio.join();

    // There are 51 waits of 60 blocks each, so more than 2400 blocks shows most waits ended by
    // progress rather than the deadline. Zero dead or unprepared blocks shows the hand-over never
    // let the audio thread reach a deleted or unprepared instance.
    EXPECT_GT(blocks.load(), 40 * 60);
    EXPECT_EQ(deadBlocks.load(), 0);
    EXPECT_EQ(unpreparedBlocks.load(), 0);
}

TEST(ComponentDescriptions, FollowTheFixedTable) {
    const juce::File folder("/opt/app");
    struct Row {
        ComponentSlot slot;
        const char* name;
        int identifier;
        const char* file;
    };
    // Voice and eq share the name "BV-MP" but differ in id and file, while denoise1 and denoise4
    // share one id and file. The checks after the table expect category "dn", two channels each
    // way and vendor "BV" for every row.
    const Row rows[] = {
        {ComponentSlot::voiceChanger, "BV-MP", 2022934291, "/opt/app/comps/Manipulator.vst3"},
        {ComponentSlot::eq, "BV-MP", 2022934313, "/opt/app/comps/EQ2.vst3"},
        {ComponentSlot::denoise1, "BV-DN", 2022934290, "/opt/app/comps/RX 6 Voice De-noise.vst3"},
        {ComponentSlot::denoise4, "BV-DN", 2022934290, "/opt/app/comps/RX 6 Voice De-noise.vst3"},
    };
    for (const auto& r : rows) {
        const auto d = components::makeComponentDescription(r.slot, folder);
        EXPECT_EQ(d.name, r.name);
        EXPECT_EQ(d.uniqueId, r.identifier);
        EXPECT_EQ(d.fileOrIdentifier, r.file);
        EXPECT_EQ(d.pluginFormatName, "VST3");
        EXPECT_EQ(d.category, "dn");
        EXPECT_EQ(d.manufacturerName, "BV");
        EXPECT_EQ(d.version, "1.0");
        EXPECT_EQ(d.numInputChannels, 2);
        EXPECT_EQ(d.numOutputChannels, 2);
        EXPECT_FALSE(d.isInstrument);
        EXPECT_FALSE(d.hasSharedContainer);
    }
}

} // namespace
