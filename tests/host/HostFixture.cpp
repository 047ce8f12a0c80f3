/*
 * Each test runs against a real host process that SetUp starts on a fresh temporary folder, with
 * "state" and "run" beneath it, and that TearDown stops with SIGTERM. The helpers reach the host
 * the way a client does. device() finds the one published driver device under the runtime folder,
 * connectControl and connectMain open its sockets, and control() sends an IOCTL_CONTROL request
 * and waits for the completion. set, state and mixer each open their own connection per call, so
 * they share no client state with the test. velorctl runs the tool against the same runtime
 * folder.
 */
#include "HostFixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace headset::hosttest {

void HostFixture::SetUp() {
    // The temporary folder must exist before the host is given paths inside it.
    ASSERT_FALSE(folder_.path().empty());
    host_ = std::make_unique<HostProcess>(folder_.path() + "/state", folder_.path() + "/run");
    startHost();
}

void HostFixture::TearDown() {
    // host_ is null when SetUp stopped at its first ASSERT, before the host was created.
    if (host_) stopHost();
}

void HostFixture::startHost(const std::vector<std::string>& extra) {
    ASSERT_TRUE(host_->start(extra)) << host_->log();
}

int HostFixture::stopHost() { return host_->stopWith(SIGTERM); }

discovery::PublishedDevice HostFixture::device() {
    auto devices = discovery::driverDevices(host_->runtimeFolder());
    EXPECT_EQ(devices.size(), 1u);
    // Exactly one device is expected. When there is none, an empty PublishedDevice is returned, so
    // its socket paths are empty and the later connect fails with an error instead of the test
    // crashing.
    return devices.empty() ? discovery::PublishedDevice{} : devices.front();
}

void HostFixture::connectControl(HostClient& client) {
    std::string error;
    ASSERT_TRUE(client.connect(device().controlSocket(), error)) << error;
}

void HostFixture::connectMain(HostClient& client) {
    std::string error;
    ASSERT_TRUE(client.connect(device().mainSocket(), error)) << error;
}

Completion HostFixture::control(HostClient& client, const std::vector<uint8_t>& request) {
    Completion c;
    // The output length allows the largest application reply, so callers never see BufferTooSmall
    // from this helper.
    EXPECT_TRUE(client.deviceControl(protocol::IOCTL_CONTROL, request, protocol::kApplicationRequestBytes, c));
    return c;
}

Completion HostFixture::set(protocol::SetCommand c, uint32_t a2, uint32_t a3) {
    HostClient client;
    connectControl(client);
    return control(client, protocol::makeSet(c, a2, a3));
}

protocol::DeviceState HostFixture::state() {
    HostClient client;
    connectControl(client);
    const Completion c = control(client, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE));
    protocol::DeviceState s;
    EXPECT_TRUE(s.decode(protocol::WireReader(c.output.data(), c.output.size())));
    return s;
}

protocol::MixerState HostFixture::mixer() {
    HostClient client;
    connectControl(client);
    const Completion c = control(client, protocol::makeGet(protocol::GetCommand::GET_MIXER_STATE));
    protocol::MixerState m;
    EXPECT_TRUE(m.decode(protocol::WireReader(c.output.data(), c.output.size())));
    return m;
}

bool HostFixture::waitForLinkState(uint32_t wanted) {
    // Each poll calls state(), which opens a new connection. Polling every 10 ms within a 2 s
    // deadline gives about 200 tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (state().linkState == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

ToolResult HostFixture::velorctl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--runtime-dir", host_->runtimeFolder()};
    all.insert(all.end(), args.begin(), args.end());
    return runTool(VELORCTL_PATH, all);
}

bool closedByHost(HostClient& client, int timeoutMs) {
    pollfd p{client.fd(), POLLIN, 0};
    // Readable means either data or end of file. A timeout or poll error gives false.
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    char byte;
    // recv returning 0 means an orderly close. A completion still waiting to be read returns 1
    // instead, so the result is false. MSG_DONTWAIT keeps a race from blocking the test.
    return ::recv(client.fd(), &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace headset::hosttest
