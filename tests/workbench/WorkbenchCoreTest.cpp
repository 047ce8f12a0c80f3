// The workbench core with stand-in components and blocks driven by hand:
// the effect relay (default first, then the restored effect), effect
// loading by name, audio through the chosen effect inside the manager's
// callback, EffectShown back to the effects page, and the shutdown order while
// audio runs.
#include "StandInDevice.h"
#include "MessageLoop.h"
#include "WorkbenchSupport.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "messages/MyMessage.h"
#include "workbench/MainHostWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace headset;

namespace {

using namespace std::chrono_literals;
using workbench::MainHostWindow;
using workbench_test::OffsetComponent;

constexpr int kBlock = 240;

// A started device of 4 inputs and 4 outputs at 48 kHz, as the headset link.
struct FourByFourDevice : standin::StandInDevice {
    FourByFourDevice() : standin::StandInDevice(4, 48000.0, 240) {}
};

// One block through the manager's callback, under its callback lock as the
// stock manager runs it: a ramp on the microphone, garbage in the outputs.
struct Block {
    // Input channel 0 is a ramp from -0.5 at i = 0 to 239/240 - 0.5, about 0.4958, at i = 239.
    // Input channels 1 to 3 are zero. Outputs start at 9.0, so any channel the callback leaves
    // unwritten is plainly non-zero.
    Block() {
        for (int c = 0; c < 4; ++c) {
            in[c].assign(kBlock, 0.0f);
            out[c].assign(kBlock, 9.0f);
            inPtrs[c] = in[c].data();
            outPtrs[c] = out[c].data();
        }
        for (int i = 0; i < kBlock; ++i)
            in[0][size_t(i)] = float(i) / kBlock - 0.5f;
    }
    void run(devicemanager::SpecialAudioMgr& manager) {
        // The callback lock is held for the whole call, so the block cannot overlap any code that
        // takes the same lock.
        const juce::ScopedLock lock(manager.getAudioCallbackLock());
        // Every run refills the outputs with 9.0, so a result left from an earlier run cannot
        // pass.
        for (auto& o : out)
            std::fill(o.begin(), o.end(), 9.0f);
        // The call passes four channel pointers each way, kBlock samples and a default context.
        manager.audioCallback().audioDeviceIOCallbackWithContext(inPtrs, 4, outPtrs, 4, kBlock, {});
    }
    // Output channel c equals the microphone plus `offset`, sample for sample.
    bool carriesMicrophone(int c, float offset) const {
        for (int i = 0; i < kBlock; ++i)
            if (out[c][size_t(i)] != in[0][size_t(i)] + offset)
                return false;
        return true;
    }
    bool silent(int c) const {
        // Only exact zeros count as silent, so the 9.0 fill left anywhere fails the check.
        return std::all_of(out[c].begin(), out[c].end(), [](float s) { return s == 0.0f; });
    }
    std::vector<float> in[4], out[4];
    const float* inPtrs[4];
    float* outPtrs[4];
};

// A received message as "code text".
juce::String entry(MyMessage::Code code, const juce::String& text) { return juce::String(static_cast<int>(code)) + " " + text; }

struct RecordingListener final : juce::MessageListener {
    // Only MyMessage instances are kept, in arrival order, as "code text". Any other message type
    // is dropped.
    void handleMessage(const juce::Message& message) override {
        if (const auto* m = dynamic_cast<const MyMessage*>(&message))
            received.add(entry(m->code, m->text));
    }
    juce::StringArray received;
};

class WorkbenchCore : public ::testing::Test {
protected:
    WorkbenchCore() {
        folder.createDirectory();
        // Both effects are sealed with the fixture's key into folder/effect. The second name
        // contains a slash, so it lands in a subfolder.
        workbench_test::writeEffect(folder, key, "default", workbench_test::passThroughDocument());
        workbench_test::writeEffect(folder, key, juce::String::fromUTF8("变声/男变女"),
                                    workbench_test::voiceChangerDocument());
        // The de-noiser is switched off on the manager before any workbench exists.
        manager.micDenoiseEnabled = false;
    }
    ~WorkbenchCore() override {
        // The workbench goes first, before its folders are deleted. The members it was built from
        // (manager, holder, listener, settings) are destroyed only after this body.
        host.reset();
        folder.deleteRecursively();
        userFolder.deleteRecursively();
    }

    void makeWorkbench() {
        // The setup carries raw pointers to settings and holder. Both are fixture members, so they
        // outlive the host.
        workbench::WorkbenchSetup setup;
        setup.applicationFolder = folder;
        setup.userFolder = userFolder;
        setup.key = key;
        setup.settings = &settings;
        setup.components = holder.get();
        // The listener is passed as the workbench's owner, so messages the workbench sends back
        // land in owner.received.
        host = std::make_unique<MainHostWindow>(manager, &owner, setup);
    }
    // As the effects page relays a choice.
    void choose(const juce::String& name) { MyMessage::post(host.get(), MyMessage::Code::EffectChosen, name); }
    // Waits up to 3 s for the expected count, then pumps 20 ms more so that a surplus load is also
    // counted. The actual count is returned, so a test can wait for 2 and expect 1; that wait runs
    // the full 3 s.
    int loadsAfterPumping(int expected) {
        auto& panel = host->getGraphDocument().getEditorPanel();
        testloop::pumpUntil([&] { return panel.loadedEffects().size() >= expected; }, 3s);
        testloop::pumpFor(20ms);
        return panel.loadedEffects().size();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // Each fixture gets a fresh, not-yet-existing temporary folder.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("wb", "");
    // Unset: the application folder (a build tree); set by an installation.
    juce::File userFolder;
    juce::PropertySet settings;
    graph::GraphFileKey key = graph::GraphFileKey::fromHex("0f1e2d3c4b5a69788796a5b4");
    // The holder is declared before the manager because the manager is built from *holder, and
    // members are initialised in declaration order.
    std::unique_ptr<components::ComponentPlugins> holder = workbench_test::makeOffsetHolder();
    devicemanager::SpecialAudioMgr manager{*holder};
    RecordingListener owner;
    std::unique_ptr<MainHostWindow> host;
};

TEST_F(WorkbenchCore, TheRelayLoadsTheDefaultThenTheRestoredEffectInOrder) {
    makeWorkbench();
    choose("default");
    choose(juce::String::fromUTF8("变声/男变女"));
    // The two choices are posted back to back and load in the order they were posted.
    ASSERT_EQ(loadsAfterPumping(2), 2);
    const auto& loaded = host->getGraphDocument().getEditorPanel().loadedEffects();
    EXPECT_EQ(loaded[0], "default");
    EXPECT_EQ(loaded[1], juce::String::fromUTF8("变声/男变女"));
    auto& g = host->getGraphDocument().getGraph();
    EXPECT_EQ(g.graph.getNumNodes(), 3);
    EXPECT_EQ(g.getDocumentTitle(), juce::String::fromUTF8("男变女"));
    const auto effects = folder.getChildFile("effect");
    // The recent list joins full paths with "\n", newest first.
    EXPECT_EQ(settings.getValue("recentFilterGraphFiles"),
              effects.getChildFile(juce::String::fromUTF8("变声/男变女.efx")).getFullPathName() + "\n" + effects.getChildFile("default.efx").getFullPathName())
        << "loaded effects are the recently opened files, most recent first";
}

// An installed application's folder is read-only for its users: the plug-in
// list, its scan log and the user's plug-ins live in the user's folder, and
// effects load plug-in files from there.
TEST_F(WorkbenchCore, AnInstalledApplicationKeepsThePluginDataInTheUsersFolder) {
    // userFolder must be set before makeWorkbench, because the setup copies it.
    userFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("wb-user", "");
    makeWorkbench();
    auto& list = host->getGraphDocument().getPluginList();
    // The scan gets up to 60 s before its results are checked.
    ASSERT_TRUE(testloop::pumpUntil([&] { return !list.isScanning(); }, 60s));
    EXPECT_EQ(list.listFile(), userFolder.getChildFile("setting/plugin-list.xml"));
    EXPECT_TRUE(list.listFile().existsAsFile());
    EXPECT_EQ(list.vstFolder(), userFolder.getChildFile("vst"));
    EXPECT_EQ(host->getGraphDocument().getGraph().vstFolder(), userFolder.getChildFile("vst"));
    EXPECT_FALSE(folder.getChildFile("setting/plugin-list.xml").exists());
    choose("default");
    EXPECT_EQ(loadsAfterPumping(1), 1) << "effects still come from the application's folder";
}

TEST_F(WorkbenchCore, NamesWithoutAFileOrOutsideTheEffectFolderChangeNothing) {
    makeWorkbench();
    choose("default");
    ASSERT_EQ(loadsAfterPumping(1), 1);
    const auto before = host->getGraphDocument().getGraph().buildGraphXml();
    // The relative name places this file at folder/outside.efx, beside the effect folder rather
    // than inside it.
    workbench_test::writeEffect(folder, key, "../outside", workbench_test::voiceChangerDocument());
    // The names cover: no file, the subfolder holding the voice-changer effect, a path leaving the
    // effect folder, an absolute path, an empty name, and a path that climbs back out of the
    // subfolder. None of them may load.
    for (const char* name : {"missing", "变声", "../outside", "/etc/passwd", "", "变声/../default"})
        choose(juce::String::fromUTF8(name));
    // A second load is waited for but must not come, so this wait runs its full 3 s.
    EXPECT_EQ(loadsAfterPumping(2), 1);
    EXPECT_TRUE(host->getGraphDocument().getGraph().buildGraphXml()->isEquivalentTo(before.get(), false));
}

TEST_F(WorkbenchCore, AudioPassesThroughTheChosenEffectInsideTheManagersCallback) {
    makeWorkbench();
    FourByFourDevice device;
    manager.audioCallback().audioDeviceAboutToStart(&device);
    Block block;

    choose("default");
    ASSERT_EQ(loadsAfterPumping(1), 1);
    block.run(manager);
    // The plain graph connects microphone channel 0 to outputs 0 and 1, so outputs 2 and 3 must be
    // cleared to zero.
    EXPECT_TRUE(block.carriesMicrophone(0, 0.0f)) << "the plain voice is bit-exact";
    EXPECT_TRUE(block.carriesMicrophone(1, 0.0f));
    EXPECT_TRUE(block.silent(2));
    EXPECT_TRUE(block.silent(3));

    choose(juce::String::fromUTF8("变声/男变女"));
    ASSERT_EQ(loadsAfterPumping(2), 2);
    block.run(manager);
    // The 0.25 is OffsetComponent's default offset, added to every sample.
    EXPECT_TRUE(block.carriesMicrophone(0, 0.25f)) << "through the voice changer stand-in";
    EXPECT_TRUE(block.carriesMicrophone(1, 0.25f));

    // This pairs with audioDeviceAboutToStart before the fixture is torn down.
    manager.audioCallback().audioDeviceStopped();
}

TEST_F(WorkbenchCore, EffectShownGoesBackToTheEffectsPageAndOtherCodesAreIgnored) {
    makeWorkbench();
    // EffectShown is passed back to the owner unchanged. The two other codes must produce no reply
    // and load nothing.
    MyMessage::post(host.get(), MyMessage::Code::EffectShown, "mine");
    MyMessage::post(host.get(), MyMessage::Code::PluginListChanged, "ignored");
    MyMessage::post(host.get(), MyMessage::Code::CategoryChosen, "ignored");
    // The test waits for the first reply, then pumps 20 ms more so that any further forwarded
    // message would still be recorded.
    testloop::pumpUntil([&] { return owner.received.size() >= 1; }, 2s);
    testloop::pumpFor(20ms);
    EXPECT_EQ(owner.received, juce::StringArray{entry(MyMessage::Code::EffectShown, "mine")});
    EXPECT_TRUE(host->getGraphDocument().getEditorPanel().loadedEffects().isEmpty());
}

TEST_F(WorkbenchCore, AtShutdownAudioStopsPassingThroughTheGraphBeforeTheGraphGoes) {
    makeWorkbench();
    FourByFourDevice device;
    manager.audioCallback().audioDeviceAboutToStart(&device);
    choose(juce::String::fromUTF8("变声/男变女"));
    ASSERT_EQ(loadsAfterPumping(1), 1);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    // The thread runs blocks back to back under the callback lock until told to stop.
    std::thread audio([&] {
        Block block;
        while (running) {
            block.run(manager);
            ++blocks;
        }
    });
    // At least 50 blocks pass through the loaded graph before shutdown starts.
    while (blocks < 50)
        std::this_thread::yield();
    // The workbench is destroyed on this thread while the audio thread keeps calling the manager's
    // callback.
    host.reset(); // while the audio thread keeps running blocks
    const int after = blocks;
    // Another 50 blocks must complete after the workbench is gone, so the callback survives the
    // shutdown.
    while (blocks < after + 50)
        std::this_thread::yield();
    running = false;
    audio.join();

    Block block;
    // With the thread joined, one more block shows that every output is zeroed.
    block.run(manager);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(block.silent(c)) << "no callback is left: outputs are cleared";
}

TEST_F(WorkbenchCore, TheProcessRunsAtHighPriorityOnceTheWorkbenchExists) {
    // Without root, raising the priority cannot succeed, so the test is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "lowering the nice value needs privileges";
    makeWorkbench();
    // A negative nice value means the priority was raised above the default of 0.
    EXPECT_LT(getpriority(PRIO_PROCESS, getpid()), 0);
}

} // namespace
