// The volume page on its own, with a device client on the real driver host
// (software headset, real time), driven through the X server: what each
// control sends, what the driver then holds (velorctl mixer), what the page
// shows of the driver's state, and the noise reduction restored from the
// settings.
#include <map>
#include <vector>

#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealHostProcess.h"
#include "RealPointer.h"
#include "ToolRunner.h"
#include "driverlink/XmosDevice.h"
#include "protocol/ControlCodes.h"
#include "protocol/WireBuffer.h"
#include "shell/AppSettings.h"
#include "shell/SettingsKeys.h"
#include "volume/VolPanel.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using testinput::RealPointer;
using volume::VolPanel;

// The first four 32-bit words of one control request as the page encoded them: request family,
// command, then two arguments, which the tests read as the channel and level, or the switch state.
struct SentRequest {
    uint32_t family, command, arg2, arg3;
};

// The device client, counting what reaches it: every control request goes
// on to the real client.
class RecordingDevice : public driverlink::MyDevice {
public:
    bool open() override { return real.open(); }
    int close() override { return real.close(); }
    bool isOpen() override { return real.isOpen(); }
    int deviceRequest(const void* rq, uint32_t rqSize, void* rs, uint32_t rsSize) override {
        return real.deviceRequest(rq, rqSize, rs, rsSize);
    }
    // Records each request before passing it on, so a request the real client rejects is still
    // counted. Entries are pushed to sent and sizes together, so index i in one matches index i in
    // the other.
    int controlRequest(const void* rq, uint32_t rqSize, void* rs, uint32_t rsSize) override {
        const protocol::WireReader r(static_cast<const uint8_t*>(rq), rqSize);
        sent.push_back({r.wordOr(0, 0), r.wordOr(1, 0), r.wordOr(2, 0), r.wordOr(3, 0)});
        sizes.push_back({rqSize, rsSize});
        return real.controlRequest(rq, rqSize, rs, rsSize);
    }
    int rawControlTransfer(uint32_t f, uint32_t rq, uint32_t v, uint32_t i, uint32_t l, uint8_t* d,
                           uint32_t dir) override {
        return real.rawControlTransfer(f, rq, v, i, l, d, dir);
    }

    // Owned by value. Open, close and every request reach the driver host only through this
    // member.
    driverlink::XmosDevice real;
    std::vector<SentRequest> sent;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
};

// The values a slider took, in order, as its listeners heard them.
struct ValueLog : juce::Slider::Listener {
    std::vector<int> values;
    // The cast truncates, which is exact here because the sliders only take whole steps.
    void sliderValueChanged(juce::Slider* s) override { values.push_back(static_cast<int>(s->getValue())); }
};

// These are compared against the words decoded in RecordingDevice::controlRequest.
constexpr uint32_t kSet = static_cast<uint32_t>(protocol::ControlFamily::CONTROL_SET);
constexpr uint32_t kSetVolume = static_cast<uint32_t>(protocol::SetCommand::SET_VOLUME);
constexpr uint32_t kSetMonitor = static_cast<uint32_t>(protocol::SetCommand::SET_MONITOR);

class VolPanelTest : public panelstest::PanelFixture {
protected:
    // Succeeds only when the tool exits with 0; its output is thrown away.
    bool velorctl(std::vector<std::string> args) {
        return host.velorctl(std::move(args)).exitCode == 0;
    }
    void startHostAndOpen() {
        ASSERT_TRUE(host.start()) << host.log();
        ASSERT_TRUE(device.open());
    }
    // Screen point of the slider's thumb centre at value.
    static juce::Point<int> thumbAt(juce::Slider& slider, double value) {
        const auto origin = slider.getScreenPosition();
        return {origin.x + slider.getWidth() / 2,
                origin.y + static_cast<int>(std::lround(slider.getPositionOfValue(value)))};
    }

    realhost::RealHostProcess host;
    RecordingDevice device;
    RealPointer pointer;
};

TEST_F(VolPanelTest, ADragFromFullToZeroSendsEveryStepAndTheDriverEndsAtZero) {
    startHostAndOpen();
    VolPanel page(device, *audio, nullptr, *holder);
    showInWindow(page);
    ASSERT_TRUE(pointer.isAvailable());

    // Both sliders are tested in turn on the same page; each starts at the full level of 100.
    for (int channel : {VolPanel::kMicrophoneChannel, VolPanel::kHeadphoneChannel}) {
        auto& slider = page.sliderFor(channel);
        ASSERT_EQ(slider.getValue(), 100.0);
        ValueLog log;
        slider.addListener(&log);
        // Clearing here keeps the previous channel's requests out of this channel's count.
        device.sent.clear();

        // Slowly enough (well under one step of 2 per pointer move) that the
        // slider passes through every value on the way down.
        pointer.drag(thumbAt(slider, 100.0), thumbAt(slider, 0.0) + juce::Point<int>(0, 40), 400);
        // Waits until the thumb has reached 0 and the button is released, so the drag is over
        // before anything is counted.
        ASSERT_TRUE(testloop::pumpUntil([&] { return slider.getValue() == 0.0 && !slider.isMouseButtonDown(); }, 5s));
        // The extra turns let any request still queued after the last step arrive before the
        // counts are compared.
        testloop::pumpFor(50ms);
        slider.removeListener(&log);

        // The listener hears only changes, so 100 itself is never logged. The drag yields 98, 96
        // and so on down to 0: fifty values.
        std::vector<int> expected;
        for (int v = 98; v >= 0; v -= 2) expected.push_back(v);
        EXPECT_EQ(log.values, expected) << "channel " << channel;
        ASSERT_EQ(device.sent.size(), log.values.size()) << "one request per step, channel " << channel;
        for (size_t i = 0; i < device.sent.size(); ++i) {
            const auto& r = device.sent[i];
            EXPECT_EQ(r.family, kSet);
            EXPECT_EQ(r.command, kSetVolume);
            EXPECT_EQ(r.arg2, static_cast<uint32_t>(channel));
            EXPECT_EQ(r.arg3, static_cast<uint32_t>(log.values[i]));
            EXPECT_EQ(device.sizes[i], std::make_pair(128u, 128u));
        }
    }
    // Read once, after both drags, so each key holds the last level its channel sent.
    const auto state = host.mixer();
    EXPECT_EQ(state.at("recmainvol"), 0);
    EXPECT_EQ(state.at("playmainvol"), 0);
}

// A typed 37 is not on the step grid of 2. The test expects the slider to settle on 38 and the
// driver to receive only 38.
TEST_F(VolPanelTest, ATypedLevelIsSnappedToTheStepBeforeItIsSent) {
    startHostAndOpen();
    VolPanel page(device, *audio, nullptr, *holder);
    showInWindow(page);
    auto& slider = page.sliderFor(VolPanel::kHeadphoneChannel);
    // Child 0 is taken to be the slider's text box; the assert stops the test if it is not a
    // Label.
    auto* box = dynamic_cast<juce::Label*>(slider.getChildComponent(0));
    ASSERT_NE(box, nullptr) << "the slider's text box";

    pointer.click(RealPointer::centreOf(*box));
    ASSERT_TRUE(testloop::pumpUntil([&] { return box->getCurrentTextEditor() != nullptr; }, 5s));
    // Ctrl+A selects the existing "100" so the typed digits replace it rather than append to it.
    pointer.pressKey("a", {"Control_L"});
    for (const char* key : {"3", "7", "Return"}) pointer.pressKey(key);
    ASSERT_TRUE(testloop::pumpUntil([&] { return slider.getValue() != 100.0; }, 5s));
    testloop::pumpFor(50ms);

    EXPECT_EQ(slider.getValue(), 38.0);
    // Exactly one request: the snapped value, with no request for 37 before it.
    ASSERT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].arg3, 38u);
    EXPECT_EQ(host.mixer().at("playmainvol"), 38);
}

TEST_F(VolPanelTest, TheSwitchReachesTheDriverBothWays) {
    startHostAndOpen();
    VolPanel page(device, *audio, nullptr, *holder);
    showInWindow(page);
    const int before = host.mixer().at("switchMonitor");

    // Toggles away from the driver's state, then back. If before is 0 the expected states are 1
    // then 0; if before is 1 they are 0 then 1.
    for (int expected : {before == 0 ? 1 : 0, before}) {
        const size_t sentBefore = device.sent.size();
        pointer.click(RealPointer::centreOf(page.monitorSwitch()));
        // Waits for exactly one new request per click, so a double send would time out here.
        ASSERT_TRUE(testloop::pumpUntil([&] { return device.sent.size() == sentBefore + 1; }, 5s));
        EXPECT_EQ(device.sent.back().command, kSetMonitor);
        EXPECT_EQ(device.sent.back().arg2, static_cast<uint32_t>(expected));
        EXPECT_EQ(host.mixer().at("switchMonitor"), expected);
    }
}

// The host runs but the device client is never opened. The controls must still respond on screen
// while no request reaches controlRequest at all.
TEST_F(VolPanelTest, WithTheDeviceClosedTheControlsMoveAndNothingIsSent) {
    ASSERT_TRUE(host.start()) << host.log(); // present, but the client never opened it
    VolPanel page(device, *audio, nullptr, *holder);
    showInWindow(page);
    // The whole mixer map is kept, so any change to any key fails the final comparison.
    const auto before = host.mixer();
    auto& slider = page.sliderFor(VolPanel::kMicrophoneChannel);

    pointer.click(RealPointer::centreOf(page.monitorSwitch()));
    pointer.drag(thumbAt(slider, 100.0), thumbAt(slider, 50.0), 20);
    ASSERT_TRUE(testloop::pumpUntil([&] { return page.monitorSwitch().getToggleState() && slider.getValue() < 60.0; }, 5s));

    EXPECT_TRUE(device.sent.empty());
    EXPECT_EQ(host.mixer(), before);
}

TEST_F(VolPanelTest, TheDriversStateIsShownWithoutSendingAnythingBack) {
    startHostAndOpen();
    ASSERT_TRUE(velorctl({"set", "monitor", "1"}));
    ASSERT_TRUE(velorctl({"set", "volume", "playmain", "40"}));
    ASSERT_TRUE(velorctl({"set", "volume", "recmain", "120"})); // the driver takes up to 150
    VolPanel page(device, *audio, nullptr, *holder);

    // Returns true when the read succeeds; after device.close() the same call returns false.
    ASSERT_TRUE(page.refreshFromDevice());
    EXPECT_TRUE(page.monitorSwitch().getToggleState());
    EXPECT_EQ(page.sliderFor(VolPanel::kHeadphoneChannel).getValue(), 40.0);
    // The driver holds 120, but the slider stops at its maximum of 100.
    EXPECT_EQ(page.sliderFor(VolPanel::kMicrophoneChannel).getValue(), 100.0) << "a level above 100 is not shown";
    // The single recorded request must be the GET that read the state; showing that state sends
    // nothing back.
    ASSERT_EQ(device.sent.size(), 1u) << "only the read itself";
    EXPECT_EQ(device.sent[0].family, static_cast<uint32_t>(protocol::ControlFamily::CONTROL_GET));
    EXPECT_EQ(host.mixer().at("recmainvol"), 120) << "the driver keeps its level";

    device.close();
    EXPECT_FALSE(page.refreshFromDevice());
}

// "enc switch" and "enc val" as stored, and what the page makes of them.
struct NoiseReductionCase {
    const char* encSwitch; // nullptr: absent
    const char* encValue;  // nullptr: absent
    bool enabled;
    float amount; // the de-noise component's parameters 6 and 7
};

TEST_F(VolPanelTest, NoiseReductionIsRestoredFromTheSettings) {
    // Switch: absent, "1" and "-1" restore on, while "", "0" and "2" restore off. Amount: 0.8
    // scaled by value/100, so 55 gives 0.44 and 0 gives 0.0. Values outside 0 to 100, such as 150
    // or -5, give 0.8.
    const NoiseReductionCase cases[] = {
        {nullptr, nullptr, true, 0.8f}, // never stored: on, full strength
        {"1", "0", true, 0.0f},
        {"", "55", false, 0.44f}, // the microphone page's "off"
        {"0", "100", false, 0.8f},
        {"2", "150", false, 0.8f}, // out of range: the amount stays at 100
        {"-1", "-5", true, 0.8f},
    };
    for (const auto& c : cases) {
        // Labels each failure with the stored pair, with "absent" standing for a missing key.
        const std::string name = std::string(c.encSwitch ? c.encSwitch : "absent") + "/" +
                                 (c.encValue ? c.encValue : "absent");
        // Missing keys are removed rather than skipped, so a value stored by an earlier case
        // cannot carry over into this one.
        for (auto [key, value] : {std::pair{shell::keys::encSwitch, c.encSwitch},
                                  std::pair{shell::keys::encAmount, c.encValue}}) {
            if (value)
                shell::writeText(key, value);
            else
                shell::removeSetting(key);
        }
        // The amount and the enabled flag are first set to states the case does not expect, so a
        // pass can only come from the page's construction.
        holder->setMicDenoiseAmount(30);
        audio->micDenoiseEnabled = !c.enabled;

        VolPanel page(device, *audio, nullptr, *holder);
        EXPECT_EQ(audio->micDenoiseEnabled.load(), c.enabled) << name;
        EXPECT_NEAR(denoiseParameter(6), c.amount, 1e-6) << name;
        EXPECT_NEAR(denoiseParameter(7), c.amount, 1e-6) << name;
    }
    // The device was never opened in this test, and restoring noise reduction sent nothing to it.
    EXPECT_TRUE(device.sent.empty());
}

} // namespace
