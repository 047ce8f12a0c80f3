// What the engine answers through IASIO, call by call.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "AsioTestFixture.h"
#include "platform/MessageBox.h"

using namespace headset;

namespace {

using namespace driverlink;
using driverlink_test::AsioTest;

TEST_F(AsioTest, FixedAnswers) {
    char name[64];
    // Filling the buffer with 'x' first shows exactly how far getDriverName writes: the name is 24
    // characters, so index 24 holds the terminator and index 25 must still be 'x'.
    std::memset(name, 'x', sizeof name);
    asio->getDriverName(name);
    EXPECT_STREQ(name, "Brim Volta Q7 ASIO 32bit");
    EXPECT_EQ(name[25], 'x'); // 24 characters and the terminator, nothing more
    EXPECT_EQ(asio->getDriverVersion(), 2);
    // Starting from non-empty text proves getErrorMessage writes an empty string rather than
    // leaving the old contents in place.
    char text[16] = "stale";
    asio->getErrorMessage(text);
    EXPECT_STREQ(text, "");

    AsioLong in = 0, out = 0;
    EXPECT_EQ(asio->getChannels(&in, &out), ASE_OK);
    EXPECT_EQ(in, 6);
    EXPECT_EQ(out, 6);
    // The variables still hold 6 from getChannels, so this check passes only if getLatencies
    // overwrites both of them.
    EXPECT_EQ(asio->getLatencies(&in, &out), ASE_OK);
    EXPECT_EQ(in, 32);
    EXPECT_EQ(out, 64);
    // A null input pointer is refused even though the output pointer is valid.
    EXPECT_EQ(asio->getChannels(nullptr, &out), ASE_InvalidParameter);

    // Two slots are offered but only one source is reported, so clocks[1] stays zeroed.
    ASIOClockSource clocks[2] = {};
    AsioLong count = 0;
    EXPECT_EQ(asio->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(clocks[0].index, 0);
    EXPECT_EQ(clocks[0].associatedChannel, -1);
    EXPECT_EQ(clocks[0].associatedGroup, -1);
    EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
    EXPECT_STREQ(clocks[0].name, "Internal");
    EXPECT_EQ(asio->setClockSource(0), ASE_OK);
    // Only source 0 exists, matching the count of 1 above, so index 1 is refused.
    EXPECT_EQ(asio->setClockSource(1), ASE_NotPresent);
    EXPECT_EQ(asio->disposeBuffers(), ASE_OK);
    EXPECT_EQ(asio->outputReady(), ASE_NotPresent);
}

TEST_F(AsioTest, FutureSelectors) {
    // The cast reaches timeCodeEnabled, which the IASIO interface does not offer.
    auto* engine = static_cast<MyAsio*>(asio);
    struct Case {
        AsioLong selector;
        ASIOError answer;
    };
    const Case cases[] = {
        {kAsioEnableTimeCodeRead, ASE_SUCCESS},
        {kAsioDisableTimeCodeRead, ASE_SUCCESS},
        {kAsioSetInputMonitor, ASE_SUCCESS},
        {kAsioCanInputMonitor, ASE_SUCCESS},
        {kAsioCanTimeInfo, ASE_SUCCESS},
        {kAsioCanTimeCode, ASE_SUCCESS},
        {kAsioTransport, ASE_NotPresent},
        {kAsioSetInputGain, ASE_NotPresent},
        {kAsioGetOutputMeter, ASE_NotPresent},
        {0, ASE_NotPresent},
        {12, ASE_NotPresent},
        {-1, ASE_NotPresent},
    };
    // Each selector is sent with a null parameter. The cases 0, 12 and -1 check that unknown
    // selectors fall through to ASE_NotPresent. The streamed selector names the failing case.
    for (const Case& c : cases) EXPECT_EQ(asio->future(c.selector, nullptr), c.answer) << c.selector;
    asio->future(kAsioEnableTimeCodeRead, nullptr);
    EXPECT_TRUE(engine->timeCodeEnabled());
    // kAsioCanTimeCode is only a query, so the flag that was enabled on the line before must
    // survive it.
    asio->future(kAsioCanTimeCode, nullptr);
    EXPECT_TRUE(engine->timeCodeEnabled());
    asio->future(kAsioDisableTimeCodeRead, nullptr);
    EXPECT_FALSE(engine->timeCodeEnabled());
}

TEST_F(AsioTest, SampleRateBelongsToTheDriver) {
    ASSERT_EQ(asio->init(nullptr), ASIOTrue);
    ASIOSampleRate rate = 0;
    EXPECT_EQ(asio->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(asio->canSampleRate(48000.0), ASE_OK);
    // Only 48000 Hz is accepted. 44100 gets ASE_NoClock both when asked about and when set, and
    // the rate read back afterwards is still 48000.
    EXPECT_EQ(asio->canSampleRate(44100.0), ASE_NoClock);
    EXPECT_EQ(asio->setSampleRate(44100.0), ASE_NoClock);
    EXPECT_EQ(asio->setSampleRate(48000.0), ASE_OK);
    EXPECT_EQ(asio->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 48000.0);
    // Nothing was asked of the driver.
    EXPECT_EQ(host.requestCount(protocol::IOCTL_CONTROL, 23), 0u);
}

TEST(AsioChannelInfo, ChannelRangeAndSampleTypeByTheDriversWordSize) {
    struct Case {
        uint32_t bits;
        AsioLong channel;
        ASIOError answer;
        ASIOSampleType type;
    };
    // Channels run from 0 to 5 each way, so 6 and -1 are refused. A word size of 16, 24 or 32 bits
    // picks the matching LSB sample type, and 8 bits is refused for every channel.
    const Case cases[] = {
        {16, 0, ASE_OK, ASIOSTInt16LSB},
        {16, 3, ASE_OK, ASIOSTInt16LSB},
        {16, 5, ASE_OK, ASIOSTInt16LSB},
        {16, 6, ASE_InvalidParameter, 0},
        {16, -1, ASE_InvalidParameter, 0},
        {24, 1, ASE_OK, ASIOSTInt24LSB},
        {32, 1, ASE_OK, ASIOSTInt32LSB},
        {8, 1, ASE_InvalidParameter, 0},
    };
    for (const Case& c : cases) {
        // Each case builds its own host and driver because bitsPerSample has to be set before the
        // engine is created and initialised.
        driverlink_test::FakeHost host;
        driverlink_test::FakeLinkDriver driver(host);
        driver.bitsPerSample = c.bits;
        host.publish(driverlink_test::headsetDevice());
        HRESULT status = S_OK;
        auto* engine = static_cast<MyAsio*>(MyAsio::createInstance(nullptr, &status));
        // This reference is balanced by the Release at the end of the case.
        engine->AddRef();
        ASSERT_EQ(engine->init(nullptr), ASIOTrue);
        for (ASIOBool input : {ASIOTrue, ASIOFalse}) {
            ASIOChannelInfo info{};
            info.channel = c.channel;
            info.isInput = input;
            EXPECT_EQ(engine->getChannelInfo(&info), c.answer) << c.bits << " bits, channel " << c.channel;
            // Refused cases are only checked for their error code, not for the info fields.
            if (c.answer != ASE_OK) continue;
            EXPECT_EQ(info.type, c.type);
            EXPECT_EQ(info.isActive, ASIOTrue);
            EXPECT_EQ(info.channelGroup, 0);
            EXPECT_EQ(info.isInput, input);
            // The name is "Channel " followed by the index, e.g. "Channel 3".
            EXPECT_EQ(std::string(info.name), "Channel " + std::to_string(c.channel));
        }
        engine->Release();
    }
}

TEST_F(AsioTest, CreateBuffersHandsOutChannelsInTheOrderOfTheEntries) {
    // Twelve entries each get two halves, so 24 distinct pointers means no buffer is shared
    // between channels or between the halves of one channel.
    ASSERT_EQ(asio->createBuffers(recorder.infos, 12, 240, &recorder.callbacks), ASE_OK);
    // Every half of every channel is its own buffer.
    std::set<void*> distinct;
    for (auto& info : recorder.infos) {
        distinct.insert(info.buffers[0]);
        distinct.insert(info.buffers[1]);
    }
    EXPECT_EQ(distinct.size(), 24u);

    ASIOBufferInfo listed[3] = {};
    listed[0] = {ASIOFalse, 1, {}};
    listed[1] = {ASIOTrue, 0, {}};
    listed[2] = {ASIOFalse, 0, {}};
    // Channel numbers in the entries are not used for numbering. Outputs are counted in the order
    // they appear, so entry 0 (channel 1) gets output 0 and entry 2 (channel 0) gets output 1.
    ASSERT_EQ(asio->createBuffers(listed, 3, 512, &recorder.callbacks), ASE_OK);
    EXPECT_EQ(listed[0].buffers[0], recorder.output(0, 0)); // the first output entry gets output 0
    EXPECT_EQ(listed[0].buffers[1], recorder.output(0, 1));
    EXPECT_EQ(listed[1].buffers[0], recorder.input(0, 0));
    EXPECT_EQ(listed[2].buffers[0], recorder.output(1, 0));
}

TEST_F(AsioTest, CreateBuffersRefusesMoreThanSixChannelsEachWayAndChangesNothing) {
    // Seven input entries are one over the limit. The call fails with ASE_InvalidMode and must
    // leave every buffer pointer null.
    ASIOBufferInfo many[7] = {};
    for (auto& info : many) info.isInput = ASIOTrue;
    EXPECT_EQ(asio->createBuffers(many, 7, 240, &recorder.callbacks), ASE_InvalidMode);
    for (auto& info : many) EXPECT_EQ(info.buffers[0], nullptr);
    // A null array or a count of zero is answered with ASE_InvalidParameter before any mode check.
    EXPECT_EQ(asio->createBuffers(nullptr, 2, 240, &recorder.callbacks), ASE_InvalidParameter);
    EXPECT_EQ(asio->createBuffers(many, 0, 240, &recorder.callbacks), ASE_InvalidParameter);
}

TEST_F(AsioTest, ControlPanelShowsTheVersionAndAnswersNotPresent) {
    struct Shown {
        std::string title, text;
        int times = 0;
    } shown;
    // The presenter records into a local struct instead of showing a box. It is cleared straight
    // after the call so no later code writes through a pointer to this stack object.
    platform::setMessageBoxPresenter(
        [](const char* title, const char* text, void* context) {
            auto* s = static_cast<Shown*>(context);
            s->title = title;
            s->text = text;
            ++s->times;
        },
        &shown);
    EXPECT_EQ(asio->controlPanel(), ASE_NotPresent);
    platform::setMessageBoxPresenter(nullptr, nullptr);
    // The panel must show exactly one message.
    EXPECT_EQ(shown.times, 1);
    EXPECT_EQ(shown.title, "提示");
    EXPECT_EQ(shown.text, "Version v1.1");
}

TEST(AsioSamplePosition, SplitsIntoHighAndLowWords) {
    struct Case {
        double position;
        uint32_t hi, lo;
    };
    // The position splits into two 32-bit words. For example 3*2^32+240 gives hi 3 and lo 240,
    // while 2^32-1 still fits entirely in lo.
    const Case cases[] = {
        {0.0, 0, 0},
        {240000.0, 0, 240000},
        {4294967295.0, 0, 0xFFFFFFFFu},
        {4294967296.0 + 5.0, 1, 5},
        {3.0 * 4294967296.0 + 240.0, 3, 240},
    };
    for (const Case& c : cases) {
        const ASIOSamples s = MyAsio::splitSamplePosition(c.position);
        EXPECT_EQ(s.hi, c.hi) << c.position;
        EXPECT_EQ(s.lo, c.lo) << c.position;
    }
}

TEST_F(AsioTest, QueryInterfaceAnswersOurClassAndIUnknownOnly) {
    void* object = nullptr;
    // Asking for the class id hands back the object itself with an added reference, which the
    // Release that follows balances.
    EXPECT_EQ(asio->QueryInterface(kMyAsioClassId, &object), S_OK);
    EXPECT_EQ(object, static_cast<void*>(asio));
    asio->Release();
    EXPECT_EQ(asio->QueryInterface(IID_IUnknown, &object), S_OK);
    ASSERT_NE(object, nullptr);
    static_cast<IUnknown*>(object)->Release();
    // For an unsupported interface the out pointer is reset to null, and a null out pointer gives
    // E_POINTER.
    EXPECT_EQ(asio->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(asio->QueryInterface(kMyAsioClassId, nullptr), E_POINTER);
}

} // namespace
