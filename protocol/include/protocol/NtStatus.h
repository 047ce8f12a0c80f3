#pragma once
// Status values the driver returns and the control path carries back to the
// caller. The numeric values are the ones the Windows I/O manager uses, so a
// Windows build of the driver passes them through unchanged.
#include <cstdint>

namespace headset::protocol {

enum class NtStatus : uint32_t {
    Success = 0x00000000,
    Pending = 0x00000103,
    Timeout = 0x00000102,
    BufferOverflow = 0x80000005,
    Unsuccessful = 0xC0000001,
    NotImplemented = 0xC0000002,
    InvalidHandle = 0xC0000008,
    InvalidParameter = 0xC000000D,
    NoSuchDevice = 0xC000000E,
    InvalidDeviceRequest = 0xC0000010,
    MoreProcessingRequired = 0xC0000016,
    AccessDenied = 0xC0000022,
    ObjectNameNotFound = 0xC0000034,
    BufferTooSmall = 0xC0000023,
    InsufficientResources = 0xC000009A,
    DeviceNotConnected = 0xC000009D,
    IoTimeout = 0xC00000B5,
    NotSupported = 0xC00000BB,
    Cancelled = 0xC0000120,
    InvalidBufferSize = 0xC0000206,
    NoMatch = 0xC0000272,
    DeviceRemoved = 0xC00002B6,
};

// Success and informational values have the top bit clear; warnings (0x8...)
// and errors (0xC...) do not count as success.
constexpr bool isSuccess(NtStatus s) { return (static_cast<uint32_t>(s) >> 31) == 0; }
constexpr bool isError(NtStatus s) { return (static_cast<uint32_t>(s) >> 30) == 3; }

constexpr const char* statusName(NtStatus s) {
    switch (s) {
        case NtStatus::Success: return "STATUS_SUCCESS";
        case NtStatus::Pending: return "STATUS_PENDING";
        case NtStatus::Timeout: return "STATUS_TIMEOUT";
        case NtStatus::BufferOverflow: return "STATUS_BUFFER_OVERFLOW";
        case NtStatus::Unsuccessful: return "STATUS_UNSUCCESSFUL";
        case NtStatus::NotImplemented: return "STATUS_NOT_IMPLEMENTED";
        case NtStatus::InvalidHandle: return "STATUS_INVALID_HANDLE";
        case NtStatus::InvalidParameter: return "STATUS_INVALID_PARAMETER";
        case NtStatus::NoSuchDevice: return "STATUS_NO_SUCH_DEVICE";
        case NtStatus::InvalidDeviceRequest: return "STATUS_INVALID_DEVICE_REQUEST";
        case NtStatus::MoreProcessingRequired: return "STATUS_MORE_PROCESSING_REQUIRED";
        case NtStatus::AccessDenied: return "STATUS_ACCESS_DENIED";
        case NtStatus::ObjectNameNotFound: return "STATUS_OBJECT_NAME_NOT_FOUND";
        case NtStatus::BufferTooSmall: return "STATUS_BUFFER_TOO_SMALL";
        case NtStatus::InsufficientResources: return "STATUS_INSUFFICIENT_RESOURCES";
        case NtStatus::DeviceNotConnected: return "STATUS_DEVICE_NOT_CONNECTED";
        case NtStatus::IoTimeout: return "STATUS_IO_TIMEOUT";
        case NtStatus::NotSupported: return "STATUS_NOT_SUPPORTED";
        case NtStatus::Cancelled: return "STATUS_CANCELLED";
        case NtStatus::InvalidBufferSize: return "STATUS_INVALID_BUFFER_SIZE";
        case NtStatus::NoMatch: return "STATUS_NO_MATCH";
        case NtStatus::DeviceRemoved: return "STATUS_DEVICE_REMOVED";
    }
    return "STATUS_(unknown)";
}

} // namespace headset::protocol
