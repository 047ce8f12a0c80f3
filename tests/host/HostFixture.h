#pragma once
// A real host process per test on fresh folders, and helpers that talk to
// it the way clients do: through the published device and its sockets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceFolders.h"
#include "discovery/HostClient.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"
#include "protocol/ControlCodes.h"
#include "protocol/HostWire.h"
#include "protocol/NtStatus.h"
#include "protocol/PinWire.h"
#include "protocol/RequestLayouts.h"

namespace headset::hosttest {

using HostProcess = realhost::RealHostProcess;
using realhost::TempFolder;
using testsupport::runTool;
using testsupport::ToolResult;
using protocol::NtStatus;
using discovery::Completion;
using discovery::HostClient;

constexpr uint16_t kDeviceControl = static_cast<uint16_t>(protocol::host::MessageType::DeviceControl);

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (again) on the same folders.
    void startHost(const std::vector<std::string>& extra = {});
    int stopHost();

    discovery::PublishedDevice device();
    void connectControl(HostClient& client);
    void connectMain(HostClient& client);

    Completion control(HostClient& client, const std::vector<uint8_t>& request);
    Completion set(protocol::SetCommand c, uint32_t a2 = 0, uint32_t a3 = 0);
    protocol::DeviceState state();
    protocol::MixerState mixer();
    // Polls GET_DEVICE_STATE until the link state is `wanted` (up to 2 s).
    bool waitForLinkState(uint32_t wanted);

    ToolResult velorctl(const std::vector<std::string>& args);

    TempFolder folder_;
    std::unique_ptr<HostProcess> host_;
};

// True when the connection was closed by the host: recv sees end of file.
bool closedByHost(HostClient& client, int timeoutMs = 2000);

} // namespace headset::hosttest
