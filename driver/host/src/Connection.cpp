#include "host/Connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Driver.h"
#include "host/PluggedDevice.h"

namespace headset::host {

using protocol::NtStatus;
using protocol::host::CompletionHeader;

PendingRequest::PendingRequest(std::shared_ptr<Connection> owner, uint64_t requestId, bool wantsCompletion,
                               uint32_t code, const uint8_t* in, size_t inLength, size_t outLength)
    : connection(std::move(owner)), id(requestId), answered(wantsCompletion), input(in, in + inLength), output(outLength, 0) {
    io = std::make_unique<kernel::IoRequest>(code, input.data(), input.size(), output.data(), output.size(),
                                             &connection->handles());
}

InlineExchange::InlineExchange() : buffer_(new uint8_t[kBufferBytes]) {}

bool InlineExchange::fits(const HostMessage& message) const {
    return message.inputLength + size_t{message.header.outputLength} <= kBufferBytes;
}

kernel::IoRequest& InlineExchange::prepare(const HostMessage& message, kernel::CallerHandles* caller,
                                           kernel::IoRequest::CompletionSink sink, void* context) {
    uint8_t* input = buffer_.get();
    if (message.inputLength) std::memcpy(input, message.input, message.inputLength);
    id_ = message.id();
    answered_ = message.wantsCompletion();
    output_ = input + message.inputLength;
    outputLength_ = message.header.outputLength;
    std::memset(output_, 0, outputLength_);
    io_.emplace(message.header.controlCode, input, message.inputLength, output_, outputLength_, caller);
    io_->setCompletionSink(sink, context);
    return *io_;
}

Connection::Connection(posix::UniqueFd fd, SocketKind kind, std::shared_ptr<PluggedDevice> device)
    : fd_(std::move(fd)), kind_(kind), device_(std::move(device)) {}

Connection::~Connection() = default;

std::shared_ptr<PendingRequest> Connection::admit(const HostMessage& message, bool& duplicate) {
    duplicate = false;
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_) return nullptr;
    if (pending_.count(message.id())) {
        duplicate = true;
        return nullptr;
    }
    if (pending_.size() >= kMaxPending) return nullptr;
    auto request = std::make_shared<PendingRequest>(shared_from_this(), message.id(), message.wantsCompletion(),
                                                    message.header.controlCode, message.input, message.inputLength,
                                                    message.header.outputLength);
    request->io->setCompletionSink(onComplete, request.get());
    pending_[message.id()] = request;
    return request;
}

void Connection::onComplete(kernel::IoRequest& io, void* context) {
    // Whoever completes holds a reference to the request (the worker that
    // ran it or the thread that cancelled it), so forgetting it here does
    // not free the IoRequest under its own feet.
    auto* request = static_cast<PendingRequest*>(context);
    std::shared_ptr<Connection> self = request->connection;
    if (request->answered) {
        self->sendCompletion(static_cast<uint16_t>(protocol::host::MessageType::DeviceControl), request->id,
                             io.status(), request->output.data(), io.information());
    }
    self->forget(request->id);
}

Connection::InlineResult Connection::runExchange(const HostMessage& message, driver::Driver& driver) {
    if (!exchange_.fits(message)) return InlineResult::NotInline;
    {
        // Held only for a look-up by the threads that share it.
        std::lock_guard<std::mutex> guard(mutex_);
        if (pending_.count(message.id())) return InlineResult::Duplicate;
    }
    kernel::IoRequest& io = exchange_.prepare(message, &handles_, onExchangeComplete, this);
    if (!device_ || !device_->run([&](driver::DeviceContext& d) { driver.deviceControl(d, io); }))
        io.complete(NtStatus::NoSuchDevice);
    return InlineResult::Ran;
}

void Connection::onExchangeComplete(kernel::IoRequest& io, void* context) {
    auto* self = static_cast<Connection*>(context);
    // A client that waits for nothing (the link's write, as a rule) is not
    // woken for a completion it would only throw away.
    if (!self->exchange_.answered()) return;
    // Only what the driver filled goes back: a read's output buffer is sized
    // for the largest block, the answer is as a rule a small part of it.
    self->sendCompletion(static_cast<uint16_t>(protocol::host::MessageType::DeviceControl), self->exchange_.id(),
                         io.status(), self->exchange_.output(), io.information());
}

void Connection::forget(uint64_t id) {
    std::shared_ptr<PendingRequest> request;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        request = std::move(it->second);
        pending_.erase(it);
    }
    // Breaks the request → connection reference; the caller still holds
    // the connection.
    request->connection.reset();
}

void Connection::cancel(uint64_t id) {
    std::shared_ptr<PendingRequest> request;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        request = it->second;
    }
    request->io->cancel();
}

void Connection::cancelAll() {
    std::vector<std::shared_ptr<PendingRequest>> requests;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto& [id, r] : pending_) requests.push_back(r);
    }
    // A parked LINK_WATCH runs its cancel routine here: the link closes, as
    // when a process's handle closes on Windows. Requests still queued for a
    // worker are marked and completed as cancelled there.
    for (auto& r : requests) r->io->cancel();
}

void Connection::close() {
    if (closed_.exchange(true)) return;
    ::shutdown(fd_.get(), SHUT_RDWR);
    cancelAll();
}

bool Connection::sendCompletion(uint16_t type, uint64_t id, NtStatus status, const uint8_t* output,
                                size_t outputLength) {
    CompletionHeader h;
    h.type = type;
    h.id = id;
    h.status = static_cast<uint32_t>(status);
    h.outputLength = static_cast<uint32_t>(outputLength);
    uint8_t header[CompletionHeader::kBytes];
    h.encode(header);
    iovec parts[2] = {{header, sizeof header}, {const_cast<uint8_t*>(output), outputLength}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = outputLength ? 2 : 1;
    std::lock_guard<std::mutex> guard(sendMutex_);
    if (closed_) return false;
    for (;;) {
        // Never blocks: completions are also sent from the real-time
        // dispatching thread, and a send that waited would hold every
        // client's link exchange (and this connection's send lock) with it.
        const ssize_t n = ::sendmsg(fd_.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return true;
        if (errno == EINTR) continue;
        // EAGAIN: the client has let its socket buffer fill with unread
        // completions; it is dropped rather than allowed to stall the host.
        ::shutdown(fd_.get(), SHUT_RDWR);
        return false;
    }
}

} // namespace headset::host
