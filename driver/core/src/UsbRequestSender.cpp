/*
 * Gives the driver synchronous USB control requests. Each transfer is submitted asynchronously
 * with a completion that signals a local event, and the call waits on that event. The setup-packet
 * overload wraps a transfer around caller data. getDescriptor builds a standard GET_DESCRIPTOR on
 * top of it.
 */
#include "core/UsbRequestSender.h"

#include "kernel/ExecutionLevel.h"
#include "kernel/KernelEvent.h"

namespace headset::driver {

using protocol::NtStatus;

namespace {
// Descriptor reads have no time-out of their own; a device that never
// answers must not hang the start forever.
constexpr uint32_t kDescriptorTimeoutMs = 5000;
} // namespace

NtStatus UsbRequestSender::control(kernel::UsbControlTransfer& transfer, uint32_t timeoutMs) {
    // Waiting is a blocking operation, so calls at dispatch level or higher are refused without
    // touching the device.
    if (kernel::currentExecutionLevel() >= kernel::ExecutionLevel::Dispatch) return NtStatus::AccessDenied;
    kernel::KernelEvent done(kernel::KernelEvent::Reset::Manual);
    transfer.status = NtStatus::Pending;
    transfer.actualLength = 0;
    transfer.completion = [](kernel::UsbControlTransfer&, void* context) {
        static_cast<kernel::KernelEvent*>(context)->signal();
    };
    transfer.context = &done;
    device_.submitControl(transfer);
    // A timeout of 0 waits without limit. After a timeout the transfer is cancelled, and the call
    // still waits for the completion. The event lives on this stack frame and must not be gone
    // when the completion signals it. The status returned is the one left on the transfer.
    if (!done.wait(timeoutMs == 0 ? -1 : static_cast<int64_t>(timeoutMs))) {
        device_.cancelControl(transfer);
        done.wait(-1);
    }
    return transfer.status;
}

NtStatus UsbRequestSender::control(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                                   uint32_t* actualLength) {
    kernel::UsbControlTransfer t;
    t.setup = setup;
    // A zero-length request is sent with no data buffer, whatever pointer was passed.
    t.data = setup.length ? data : nullptr;
    const NtStatus s = control(t, timeoutMs);
    if (actualLength) *actualLength = t.actualLength;
    return s;
}

NtStatus UsbRequestSender::getDescriptor(uint8_t type, uint8_t index, uint8_t* out, uint16_t length,
                                         uint32_t* actualLength) {
    kernel::UsbSetupPacket setup;
    setup.requestType = kernel::usb::kDirectionIn | kernel::usb::kTypeStandard | kernel::usb::kRecipientDevice;
    setup.request = kernel::usb::kGetDescriptor;
    // wValue carries the descriptor type in its high byte and the index in its low byte, for
    // example the configuration descriptor with index 0.
    setup.value = static_cast<uint16_t>((type << 8) | index);
    setup.index = 0;
    setup.length = length;
    return control(setup, out, kDescriptorTimeoutMs, actualLength);
}

} // namespace headset::driver
