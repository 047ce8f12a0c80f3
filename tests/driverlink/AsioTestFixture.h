#pragma once
// A fake host with the link driver, one published headset, a recording ASIO
// host, and the engine made through the class factory as the application
// makes it.
#include <gtest/gtest.h>

#include "AsioHostRecorder.h"
#include "FakeHost.h"
#include "FakeLinkDriver.h"
#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "driverlink/IAsio.h"
#include "driverlink/MyAsio.h"
#include "protocol/ControlCodes.h"

namespace headset::driverlink_test {

class AsioTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.publish(headsetDevice());
        driverlink::IClassFactory* factory = nullptr;
        ASSERT_EQ(driverlink::getClassObject(driverlink::kMyAsioClassId, driverlink::IID_IClassFactory,
                                             reinterpret_cast<void**>(&factory)),
                  driverlink::S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, driverlink::kMyAsioClassId, reinterpret_cast<void**>(&asio)),
                  driverlink::S_OK);
        factory->Release();
    }
    void TearDown() override { release(); }
    void release() {
        if (asio) asio->Release();
        asio = nullptr;
    }
    // init, createBuffers with six inputs and six outputs, start.
    void startStreaming() {
        ASSERT_EQ(asio->init(nullptr), driverlink::ASIOTrue);
        ASSERT_EQ(asio->createBuffers(recorder.infos, 12, 240, &recorder.callbacks), driverlink::ASE_OK);
        ASSERT_EQ(asio->start(), driverlink::ASE_OK);
        ASSERT_TRUE(waitUntil([&] { return linkCount(protocol::LinkCommand::LINK_START) == 1; }));
    }
    size_t linkCount(protocol::LinkCommand c) {
        return host.requestCount(protocol::IOCTL_ASIO_LINK, static_cast<uint32_t>(c));
    }

    FakeHost host;
    FakeLinkDriver driver{host};
    AsioHostRecorder recorder;
    driverlink::IASIO* asio = nullptr;
};

} // namespace headset::driverlink_test
