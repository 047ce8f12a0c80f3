// Cost of one link block on the host's dispatching thread and the client's
// receiving end: the application's LINK_READ and LINK_WRITE run inline
// through the driver (as the host runs them), and their completions are
// received from the other end of the socket. The headset's clock advances
// one block (5 ms, 240 frames at 48 kHz) per iteration, so every read
// carries a block of microphone frames and every write answers it.
//
// `completion_bytes` is what the client received per block: the read's
// completion carries the count and the frames, not the whole output buffer
// the client offered.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Driver.h"
#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "host/Connection.h"
#include "host/HostMessage.h"
#include "host/PluggedDevice.h"
#include "kernel/Registry.h"
#include "posix/UniqueFd.h"
#include "protocol/ControlCodes.h"
#include "protocol/HostWire.h"
#include "protocol/RequestLayouts.h"

using namespace headset;

namespace {

using protocol::NtStatus;

constexpr const char* kServiceKey =
    "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\brimvolta-velorcn-service";

std::vector<uint8_t> datagram(uint64_t id, const std::vector<uint8_t>& input, uint32_t outputLength) {
    return protocol::host::deviceControlDatagram(id, protocol::IOCTL_ASIO_LINK, input, outputLength);
}

// A registry folder of its own, removed at the end.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        char name[] = "/tmp/link-exchange-bench-XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~ScratchFolder() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

void linkBlock(benchmark::State& state) {
    ScratchFolder folder;
    kernel::RegistryHive hive(folder.path);
    driver::Driver driver(hive, kServiceKey);
    softheadset::FrameClock clock(softheadset::FrameClock::Mode::Manual);
    auto device = std::make_shared<host::PluggedDevice>(driver, *softheadset::findHeadsetModel("k3"), clock, nullptr,
                                                        nullptr);
    if (device->start() != NtStatus::Success) {
        state.SkipWithError("the software headset did not start");
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    posix::UniqueFd peer(fds[1]);
    auto connection =
        std::make_shared<host::Connection>(posix::UniqueFd(fds[0]), host::SocketKind::ControlFilter, device);

    std::vector<uint8_t> openOutput(protocol::kLinkOpenMinOutput);
    const auto open = protocol::makeLinkOpen(0);
    kernel::IoRequest openRequest(protocol::IOCTL_ASIO_LINK, open.data(), open.size(), openOutput.data(),
                                  openOutput.size());
    device->run([&](driver::DeviceContext& d) { driver.deviceControl(d, openRequest); });
    const uint32_t token = protocol::WireReader(openOutput.data(), openOutput.size()).wordOr(0, 0);

    // The application offers its whole exchange buffer (the size of the
    // write scratch) for every read.
    const auto start = datagram(1, protocol::makeLinkCommand(protocol::LinkCommand::LINK_START, token), 0);
    const auto read = datagram(2, protocol::makeLinkCommand(protocol::LinkCommand::LINK_READ, token),
                               protocol::kLinkWriteScratchBytes);
    const std::vector<uint8_t> answer(240 * protocol::kFrameBytes, 0x21);
    const auto write = datagram(3, protocol::makeLinkWrite(token, answer.data(), uint32_t(answer.size())), 0);
    auto run = [&](const std::vector<uint8_t>& bytes) {
        host::HostMessage message;
        if (host::parseHostMessage(bytes.data(), bytes.size(), host::SocketKind::ControlFilter, message)) return;
        connection->runExchange(message, driver);
    };
    std::vector<uint8_t> reply(protocol::host::kMaxDatagram);
    size_t received = 0;
    auto receive = [&] {
        const ssize_t n = ::recv(peer.get(), reply.data(), reply.size(), MSG_DONTWAIT);
        if (n > 0) received += static_cast<size_t>(n);
    };
    run(start);
    receive();
    received = 0;

    for (auto _ : state) {
        clock.advance(5);
        run(read);
        receive();
        run(write);
        receive();
    }
    state.counters["completion_bytes"] =
        benchmark::Counter(static_cast<double>(received), benchmark::Counter::kAvgIterations);
    connection->close();
}
BENCHMARK(linkBlock)->Unit(benchmark::kMicrosecond);

} // namespace
