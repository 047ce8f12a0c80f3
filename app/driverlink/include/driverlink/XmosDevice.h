#pragma once
// The device client: one synchronous handle on the driver's control filter,
// shared by the user interface and the main component's watch thread. One
// lock covers the handle, so a close from one thread and a request from
// another never overlap: the request either completes on the open handle or
// finds the client closed and answers -1.
#include <memory>
#include <mutex>

#include "driverlink/MyDevice.h"
#include "platform/DeviceHandle.h"

namespace headset::driverlink {

class XmosDevice : public MyDevice {
public:
    static constexpr int kOk = 1;
    static constexpr int kDeviceOk = 0;
    static constexpr int kFailed = -2;
    static constexpr int kNotOpen = -1;
    static constexpr uint32_t kRawControlBufferBytes = 256;

    XmosDevice() = default;
    ~XmosDevice() override;

    bool open() override;
    int close() override;
    bool isOpen() override;
    int deviceRequest(const void* request, uint32_t requestSize, void* response, uint32_t responseSize) override;
    int controlRequest(const void* request, uint32_t requestSize, void* response, uint32_t responseSize) override;
    int rawControlTransfer(uint32_t function, uint32_t request, uint32_t value, uint32_t index, uint32_t length,
                           uint8_t* data, uint32_t direction) override;

private:
    // -1 without a handle, else whether the driver succeeded.
    int send(uint32_t controlCode, const void* request, uint32_t requestSize, void* response, uint32_t responseSize,
             int success);
    int closeLocked();

    std::mutex lock_;
    std::unique_ptr<platform::DeviceHandle> handle_; // guarded by lock_
};

} // namespace headset::driverlink
