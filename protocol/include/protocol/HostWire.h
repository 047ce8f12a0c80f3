#pragma once
// How a process talks to the driver host on this platform, standing in for
// the Windows I/O manager:
//
// Discovery. The host publishes each device it runs as a folder
//   <runtime dir>/velorcn/devices/<device name>/
// holding a text file "device.info" and one Unix SOCK_SEQPACKET socket per
// filter, named "<reference string>.sock" (e.g. "xmosctl.sock"). The runtime
// dir is $XDG_RUNTIME_DIR (or /tmp/velorcn-<uid>) unless a --runtime-dir
// says otherwise; the velorcn folder is mode 0700 and the sockets 0600, so
// only the owning user can open them. device.info has one "key value" per
// line (value to the end of the line):
//   service brimvolta-velorcn-service
//   instance USB\VID_3A7E&PID_4B03\0001
//   interface \\?\USB#VID_3A7E&PID_4B03#0001#{6994ad04-...}\headset   (one line per interface)
//   category {6994ad04-...}                                           (the interface's category)
// An interface path's last component (after the last '\') is the reference
// string and selects the socket; the rest names the device. A device that is
// unplugged or whose host exits loses its folder.
//
// Connection = one open handle. Every message is one datagram:
//   request     RequestHeader + input bytes        (client → host)
//   completion  CompletionHeader + output bytes    (host → client)
// Requests carry a client-chosen id; completions come back by id, in any
// order. A request flagged kRequestNoCompletion gets none: the client waits
// for nothing (a host that predates the flag answers it anyway, and the
// client drops a completion whose id it does not hold). A Cancel message cancels one pending request; closing the
// connection cancels all of them (a parked LINK_WATCH then runs its cancel
// routine). LINK_OPEN may carry an eventfd as SCM_RIGHTS ancillary data: the
// host registers it as the caller's event under the 64-bit handle value the
// request holds at bytes 8-15, and the driver signals it (writes 1) while
// the link is open. Malformed datagrams close the connection.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/NtStatus.h"
#include "protocol/WireBuffer.h"

namespace headset::protocol::host {

constexpr const char* kServiceName = "brimvolta-velorcn-service";
constexpr const char* kPublishFolder = "velorcn";
constexpr const char* kDevicesFolder = "devices";
constexpr const char* kDeviceInfoFile = "device.info";
constexpr const char* kSocketSuffix = ".sock";

constexpr uint32_t kRequestMagic = 0x5152'4C56;    // "VLRQ"
constexpr uint32_t kCompletionMagic = 0x5043'4C56; // "VLCP"
constexpr uint16_t kWireVersion = 1;
constexpr size_t kMaxDatagram = 64 * 1024;

// RequestHeader::flags
constexpr uint32_t kRequestNoCompletion = 0x1; // send no completion, whatever the status

enum class MessageType : uint16_t {
    DeviceControl = 1, // request: code, input, output size; completion: status, output bytes
    Cancel = 2,        // request only: cancels the request `id` names; no completion of its own
    // 16 and up: streaming-pin messages of the endpoint clients (see the host).
};

// Little-endian, packed by hand through WireReader/WireWriter.
struct RequestHeader {
    static constexpr size_t kBytes = 32;
    uint32_t magic = kRequestMagic;
    uint16_t version = kWireVersion;
    uint16_t type = 0;
    uint64_t id = 0;
    uint32_t controlCode = 0;
    uint32_t inputLength = 0;  // bytes following the header
    uint32_t outputLength = 0; // size of the caller's output buffer
    uint32_t flags = 0;        // kRequestNoCompletion; other bits are ignored

    void encode(uint8_t* out) const {
        WireWriter w(out, kBytes);
        w.u32(0, magic);
        w.u16(4, version);
        w.u16(6, type);
        w.u64(8, id);
        w.u32(16, controlCode);
        w.u32(20, inputLength);
        w.u32(24, outputLength);
        w.u32(28, flags);
    }
    // False unless the datagram is a well-formed request of this version
    // whose input length matches the bytes that follow.
    bool decode(const uint8_t* data, size_t size) {
        WireReader r(data, size);
        if (!r.u32(0, magic) || !r.u16(4, version) || !r.u16(6, type) || !r.u64(8, id) || !r.u32(16, controlCode) ||
            !r.u32(20, inputLength) || !r.u32(24, outputLength) || !r.u32(28, flags))
            return false;
        return magic == kRequestMagic && version == kWireVersion && inputLength == size - kBytes &&
               outputLength <= kMaxDatagram - 32;
    }
};

// A device-control request datagram as a client sends it: the header, then
// the input bytes (which also give inputLength).
inline std::vector<uint8_t> deviceControlDatagram(uint64_t id, uint32_t controlCode, const std::vector<uint8_t>& input,
                                                  uint32_t outputLength) {
    RequestHeader h;
    h.type = static_cast<uint16_t>(MessageType::DeviceControl);
    h.id = id;
    h.controlCode = controlCode;
    h.inputLength = static_cast<uint32_t>(input.size());
    h.outputLength = outputLength;
    std::vector<uint8_t> bytes(RequestHeader::kBytes + input.size());
    h.encode(bytes.data());
    if (!input.empty()) std::memcpy(bytes.data() + RequestHeader::kBytes, input.data(), input.size());
    return bytes;
}

struct CompletionHeader {
    static constexpr size_t kBytes = 24;
    uint32_t magic = kCompletionMagic;
    uint16_t version = kWireVersion;
    uint16_t type = 0;
    uint64_t id = 0;
    uint32_t status = 0;       // NtStatus
    uint32_t outputLength = 0; // bytes following the header (the caller's output buffer as the driver left it)

    void encode(uint8_t* out) const {
        WireWriter w(out, kBytes);
        w.u32(0, magic);
        w.u16(4, version);
        w.u16(6, type);
        w.u64(8, id);
        w.u32(16, status);
        w.u32(20, outputLength);
    }
    bool decode(const uint8_t* data, size_t size) {
        WireReader r(data, size);
        if (!r.u32(0, magic) || !r.u16(4, version) || !r.u16(6, type) || !r.u64(8, id) || !r.u32(16, status) ||
            !r.u32(20, outputLength))
            return false;
        return magic == kCompletionMagic && version == kWireVersion && outputLength == size - kBytes;
    }
};

} // namespace headset::protocol::host
