// End to end: the device client and the ASIO engine against the real driver
// host, running the software headset in real time on temporary folders.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "AsioHostRecorder.h"
#include "FakeHost.h"
#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "driverlink/XmosDevice.h"
#include "platform/RuntimeDirectory.h"
#include "protocol/RequestLayouts.h"

namespace {

using namespace driverlink;
using driverlink_test::waitUntil;

// The host as a child process; SIGTERM (system shutdown) at the end.
class RealHost {
public:
    RealHost() {
        char pattern[] = "/tmp/dlreal-XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
    }
    ~RealHost() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            if (!waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        platform::RuntimeDirectory::setOverride("");
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool start() {
        if (folder_.empty()) return false;
        const std::string runtime = folder_ + "/run", state = folder_ + "/state", log = logPath();
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(state);
        pid_ = fork();
        if (pid_ == 0) {
            FILE* out = std::fopen(log.c_str(), "w");
            if (out) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl(VELORCN_HOST_PATH, VELORCN_HOST_PATH, "--runtime-dir", runtime.c_str(), "--state-dir",
                  state.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        platform::RuntimeDirectory::setOverride(runtime);
        return pid_ > 0 && waitUntil([&] { return this->log().find("ready:") != std::string::npos; },
                                     std::chrono::seconds(15));
    }
    std::string log() const {
        std::ifstream in(logPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string logPath() const { return folder_ + "/host.log"; }
    std::string folder_;
    pid_t pid_ = -1;
};

protocol::DeviceState deviceState(XmosDevice& device) {
    const auto request = protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE);
    uint8_t response[128] = {};
    protocol::DeviceState state;
    if (device.controlRequest(request.data(), 128, response, 128) == 1)
        state.decode(protocol::WireReader(response, sizeof response));
    return state;
}

TEST(RealHost, DeviceClientAndAsioEngineAgainstTheDriverHost) {
    RealHost host;
    ASSERT_TRUE(host.start()) << host.log();

    XmosDevice device;
    ASSERT_TRUE(device.open());
    const protocol::DeviceState idle = deviceState(device);
    EXPECT_EQ(idle.vendorId, 0x3A7Eu);
    EXPECT_EQ(idle.linkState, 0u);
    // The driver's own answers give the client's result codes.
    auto nop = protocol::makeChannelCommand(protocol::ChannelCommand::CHANNEL_NOP_23);
    auto intRead = protocol::makeChannelCommand(protocol::ChannelCommand::CHANNEL_INT_READ);
    uint8_t response[128];
    EXPECT_EQ(device.deviceRequest(nop.data(), uint32_t(nop.size()), response, sizeof response), 0);
    EXPECT_EQ(device.deviceRequest(intRead.data(), uint32_t(intRead.size()), response, sizeof response), -2);

    driverlink_test::AsioHostRecorder recorder;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kMyAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IASIO* asio = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, kMyAsioClassId, reinterpret_cast<void**>(&asio)), S_OK);
    factory->Release();
    ASSERT_EQ(asio->init(nullptr), ASIOTrue) << host.log();
    ASIOSampleRate rate = 0;
    asio->getSampleRate(&rate);
    EXPECT_EQ(rate, static_cast<double>(idle.sampleRate));
    ASSERT_EQ(asio->createBuffers(recorder.infos, 12, 240, &recorder.callbacks), ASE_OK);
    ASSERT_EQ(asio->start(), ASE_OK);
    EXPECT_TRUE(waitUntil([&] { return recorder.switches.load() >= 20; }, std::chrono::seconds(5)))
        << recorder.switches.load() << " switches\n" << host.log();
    EXPECT_EQ(deviceState(device).linkState, 2u);
    EXPECT_EQ(asio->stop(), ASE_OK);
    EXPECT_EQ(deviceState(device).linkState, 1u);
    asio->Release();
    EXPECT_TRUE(waitUntil([&] { return deviceState(device).linkState == 0; }));
    EXPECT_EQ(recorder.resetRequests.load(), 0);
}

} // namespace
