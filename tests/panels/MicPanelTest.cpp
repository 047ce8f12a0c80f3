// The microphone page on its own with a real audio device manager and
// settings store, clicked through the X server: what each voice effect
// announces and stores, what the stored choice announces at the next start
// (and what stored values outside the rules give), and the ENC switch.
#include <optional>

#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealPointer.h"
#include "messages/MyMessage.h"
#include "mic/MicPanel.h"
#include "shell/AppSettings.h"
#include "shell/SettingsKeys.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using mic::MicPanel;
using testinput::RealPointer;

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// A received message as "code text".
juce::String entry(MyMessage::Code code, const juce::String& text) { return juce::String(static_cast<int>(code)) + " " + text; }

// The messages that reached the right-hand panel.
struct RecordingListener final : juce::MessageListener {
    void handleMessage(const juce::Message& message) override {
        if (const auto* m = dynamic_cast<const MyMessage*>(&message)) received.add(entry(m->code, m->text));
    }
    juce::StringArray received;
};

juce::String announced(const char* name) { return entry(MyMessage::Code::EffectChosen, utf8(name)); }

class MicPanelTest : public panelstest::PanelFixture {
protected:
    // The text the settings file on disk holds for key; nullopt when absent.
    std::optional<juce::String> onDisk(const char* key) const {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.doNotSave = true;
        juce::PropertiesFile file(home.settingsFile(), options);
        if (!file.containsKey(key)) return std::nullopt;
        return file.getValue(key);
    }
    static void store(const char* key, const char* value) {
        if (value)
            shell::writeText(key, value);
        else
            shell::removeSetting(key);
    }
    // Messages arrive a loop turn after they are posted.
    juce::StringArray receivedAfterPumping(size_t atLeast) {
        testloop::pumpUntil([&] { return static_cast<size_t>(panel.received.size()) >= atLeast; }, 3s);
        testloop::pumpFor(30ms);
        return panel.received;
    }
    static int togglesOn(MicPanel& page) {
        int on = 0;
        for (int row = 0; row < MicPanel::kEffectCount; ++row) on += page.effectToggle(row).getToggleState() ? 1 : 0;
        return on;
    }

    RecordingListener panel;
    RealPointer pointer;
};

struct RestoreCase {
    const char* type;  // nullptr: absent
    const char* index; // nullptr: absent
    int row;           // the toggle on afterwards
    std::vector<const char*> messages;
};

TEST_F(MicPanelTest, TheStoredChoiceIsAnnouncedAfterThePlainVoice) {
    const char* plain = "原声/纯原声";
    const RestoreCase cases[] = {
        {nullptr, nullptr, 0, {plain}}, // first run
        {"", "3", 0, {plain, plain}},   // plain voice stored: the index does not matter
        {"2", "3", 10, {plain, "变声/怪兽"}},
        {"1", "", 1, {plain, "唱歌/外星人"}},    // index 0 is stored empty
        {"1", "4", 5, {plain, "唱歌/压声喊麦"}}, // a row that is never shown
        {"2", nullptr, 0, {plain}},              // no index: nothing more
        {"3", "1", 0, {plain}},
        {"1", "6", 0, {plain}},
        {"2", "-1", 0, {plain}},
        {"voice", "2", 0, {plain, plain}}, // not a number reads 0: the plain voice
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.type ? c.type : "absent") + "/" + (c.index ? c.index : "absent");
        store(shell::keys::micType, c.type);
        store(shell::keys::micIndex, c.index);
        panel.received.clear();

        MicPanel page(panel, *audio);
        EXPECT_EQ(page.selectedRow(), c.row) << name;
        EXPECT_EQ(togglesOn(page), 1) << name;
        juce::StringArray expected;
        for (const char* m : c.messages) expected.add(announced(m));
        EXPECT_EQ(receivedAfterPumping(c.messages.size()), expected) << name;
    }
}

TEST_F(MicPanelTest, EachClickedEffectIsAnnouncedStoredAndComesBackAtTheNextStart) {
    ASSERT_TRUE(pointer.isAvailable());
    const auto effects = mic::voiceEffects();
    {
        MicPanel page(panel, *audio);
        showInWindow(page);
        receivedAfterPumping(1);

        for (int row = 0; row < MicPanel::kEffectCount; ++row) {
            const auto& effect = effects[static_cast<size_t>(row)];
            if (effect.bounds.isEmpty()) {
                EXPECT_TRUE(page.effectToggle(row).getBounds().isEmpty()) << row;
                continue;
            }
            const auto indexBefore = onDisk(shell::keys::micIndex);
            panel.received.clear();
            pointer.click(RealPointer::centreOf(page.effectToggle(row)));
            const auto received = receivedAfterPumping(1);
            ASSERT_EQ(received, juce::StringArray(announced(effect.name))) << row;
            EXPECT_EQ(page.selectedRow(), row);
            EXPECT_EQ(togglesOn(page), 1);

            // On disk at once, not after the store's save delay.
            if (effect.type == 0) {
                EXPECT_EQ(onDisk(shell::keys::micType), juce::String()) << row;
                EXPECT_EQ(onDisk(shell::keys::micIndex), indexBefore) << "the plain voice leaves the index";
            } else {
                EXPECT_EQ(onDisk(shell::keys::micType), juce::String(effect.type)) << row;
                EXPECT_EQ(onDisk(shell::keys::micIndex), effect.index == 0 ? juce::String() : juce::String(effect.index))
                    << row;
            }
        }

        // The toggle that is on, clicked again, stays on and announces again.
        const int last = page.selectedRow();
        panel.received.clear();
        pointer.click(RealPointer::centreOf(page.effectToggle(last)));
        EXPECT_EQ(receivedAfterPumping(1), juce::StringArray(announced(effects[static_cast<size_t>(last)].name)));
        EXPECT_EQ(page.selectedRow(), last);
    }
    // The last click was 变声/小黄人 (the table's last shown row).
    reopenSettings();
    panel.received.clear();
    MicPanel page(panel, *audio);
    EXPECT_EQ(page.selectedRow(), mic::rowOf(2, 4));
    EXPECT_EQ(receivedAfterPumping(2), juce::StringArray(announced("原声/纯原声"), announced("变声/小黄人")));
}

TEST_F(MicPanelTest, EncSwitchesTheDenoiserAndIsShownAsStoredAtTheNextStart) {
    {
        MicPanel page(panel, *audio);
        EXPECT_TRUE(page.encSwitch().getToggleState()) << "never stored: on";
        showInWindow(page);
        for (bool expected : {false, true, false}) {
            pointer.click(RealPointer::centreOf(page.encSwitch()));
            ASSERT_TRUE(testloop::pumpUntil([&] { return audio->micDenoiseEnabled.load() == expected; }, 5s));
            EXPECT_EQ(page.encSwitch().getToggleState(), expected);
            EXPECT_EQ(onDisk(shell::keys::encSwitch), expected ? juce::String("1") : juce::String())
                << "off is an empty value, not a removed key";
        }
    }
    reopenSettings();
    audio->micDenoiseEnabled = true;
    MicPanel page(panel, *audio);
    EXPECT_FALSE(page.encSwitch().getToggleState()) << "shows the stored off";
    EXPECT_TRUE(audio->micDenoiseEnabled.load()) << "the page leaves the manager to the volume page's restore";

    for (auto [stored, shown] : {std::pair{"1", true}, {"-1", true}, {"0", false}, {"2", false}}) {
        shell::writeText(shell::keys::encSwitch, stored);
        MicPanel again(panel, *audio);
        EXPECT_EQ(again.encSwitch().getToggleState(), shown) << stored;
    }
}

} // namespace
