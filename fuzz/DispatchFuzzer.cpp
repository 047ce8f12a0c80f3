// Feeds arbitrary request buffers and lengths to the driver's device-control
// entry. The first bytes choose the control code and the buffer lengths; the
// rest is the request. A short output buffer is placed at the very end of a
// larger allocation with a guard pattern behind it, so a write past the
// caller's length is caught even where the sanitizer would not see it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/DeviceContext.h"
#include "core/Driver.h"
#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "headset/SoftwareHeadset.h"
#include "kernel/IoRequest.h"
#include "kernel/KernelEvent.h"
#include "kernel/KernelLog.h"
#include "protocol/ControlCodes.h"

using namespace headset;

namespace {

class FuzzHandles : public kernel::CallerHandles {
public:
    std::shared_ptr<kernel::SignalTarget> referenceEvent(uint64_t handle) override {
        return handle == 0x40 ? event_ : nullptr;
    }

private:
    std::shared_ptr<kernel::KernelEvent> event_ = std::make_shared<kernel::KernelEvent>();
};

struct World {
    std::string dir;
    std::unique_ptr<kernel::RegistryHive> hive;
    std::unique_ptr<driver::Driver> driver;
    softheadset::FrameClock clock{softheadset::FrameClock::Mode::Manual};
    std::unique_ptr<softheadset::SoftwareHeadset> headset;
    std::unique_ptr<driver::DeviceContext> device;
    FuzzHandles handles;

    World() {
        kernel::setKernelLogLevel(kernel::LogLevel::Error);
        dir = (std::filesystem::temp_directory_path() / ("dispatch-fuzz-" + std::to_string(::getpid()))).string();
        hive = std::make_unique<kernel::RegistryHive>(dir);
        driver = std::make_unique<driver::Driver>(*hive, "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\fuzz");
        headset = std::make_unique<softheadset::SoftwareHeadset>(*softheadset::findHeadsetModel("k2"), clock);
        device = driver->addDevice(*headset, {});
        driver->startDevice(*device);
    }
};

constexpr uint32_t kCodes[] = {protocol::IOCTL_ASIO_LINK, protocol::IOCTL_DEVICE_CHANNEL, protocol::IOCTL_CONTROL,
                               0x2F0003};
constexpr uint8_t kGuard = 0xA5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 5) return 0;
    const uint32_t code = kCodes[data[0] % 4];
    const size_t outputLength = (static_cast<size_t>(data[1]) << 8 | data[2]) % 12000;
    const bool clockStep = data[3] & 1;
    // Input: the rest, cut to a length the fuzzer chooses.
    const uint8_t* input = data + 5;
    size_t inputLength = size - 5;
    if (data[4] < 200) inputLength = std::min<size_t>(inputLength, data[4]);
    std::vector<uint8_t> inputCopy(input, input + inputLength);

    std::vector<uint8_t> output(outputLength + 64, kGuard);
    kernel::IoRequest request(code, inputCopy.data(), inputCopy.size(), output.data(), outputLength, &world.handles);
    const auto status = world.driver->deviceControl(*world.device, request);
    if (status == protocol::NtStatus::Pending) request.cancel(); // the caller went away
    if (!request.isCompleted()) std::abort();
    for (size_t i = outputLength; i < output.size(); ++i)
        if (output[i] != kGuard) std::abort();
    if (clockStep) world.clock.advance(1);
    return 0;
}
