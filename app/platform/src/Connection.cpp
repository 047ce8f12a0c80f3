/*
 * Client side of one handle on the host. connect maps socket errors to NT status codes and starts
 * a service thread that reads completion datagrams. issue links an IoRequest into the in-flight
 * list under lock_ with a fresh id before sending it, and deliver, on the service thread, finds
 * the request by id, copies its output and finishes it. cancel sends a Cancel but leaves the
 * request listed, while abandon unlinks it first. When the connection ends from either side, every
 * request still listed finishes with STATUS_CANCELLED, and close shuts the socket down so that the
 * service thread's recvmsg returns and the thread can be joined.
 */
#include "Connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/AutoResetEvent.h"
#include "platform/IoRequest.h"
#include "platform/SchedulingPriority.h"
#include "platform/ThreadName.h"
#include "discovery/HostSocket.h"
#include "protocol/HostWire.h"

namespace headset::platform {

using protocol::NtStatus;
namespace wire = headset::protocol::host;

std::shared_ptr<Connection> Connection::connect(const std::string& socketPath, NtStatus* failure) {
    // Stores the status only when the caller passed somewhere to put it, and yields a null
    // connection.
    auto fail = [&](NtStatus s) {
        if (failure) *failure = s;
        return std::shared_ptr<Connection>();
    };
    int error = 0;
    posix::UniqueFd fd = discovery::connectToHost(socketPath, error);
    if (!fd) {
        switch (error) {
            case ENOENT:
            case ENOTDIR:
            case ENAMETOOLONG: return fail(NtStatus::ObjectNameNotFound);
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM: return fail(NtStatus::InsufficientResources);
            case EACCES:
            case EPERM: return fail(NtStatus::AccessDenied);
            case ECONNREFUSED: return fail(NtStatus::NoSuchDevice); // socket left behind by a host that exited
            default: return fail(NtStatus::Unsuccessful);
        }
    }
    std::shared_ptr<Connection> connection;
    try {
        connection = std::make_shared<Connection>(std::move(fd));
    } catch (...) { // `fd` still holds the descriptor and closes it
        return fail(NtStatus::InsufficientResources);
    }
    // On failure the new connection is released here; the close in its destructor finds no thread
    // to join.
    if (!connection->startService()) return fail(NtStatus::InsufficientResources);
    return connection;
}

Connection::Connection(posix::UniqueFd fd) : fd_(std::move(fd)), receiveBuffer_(wire::kMaxDatagram) {}

Connection::~Connection() { close(); } // the service thread is gone before fd_ closes

bool Connection::startService() {
    try {
        // The thread uses this raw pointer; the destructor's close joins it before the members go.
        service_ = std::thread([this] { serviceLoop(); });
    } catch (...) {
        return false;
    }
    nameThread(service_, "handle-io");
    return true;
}

void Connection::raiseServicePriority() {
    // Under closeLock_ so that close is not joining the thread at the same moment.
    std::lock_guard<std::mutex> lock(closeLock_);
    if (service_.joinable()) raiseThreadToTimeCritical(service_);
}

bool Connection::sendRequest(uint16_t type, uint64_t id, uint32_t controlCode, const void* input,
                             uint32_t inputLength, uint32_t outputLength, int passedDescriptor, uint32_t flags) {
    wire::RequestHeader header;
    header.type = type;
    header.id = id;
    header.controlCode = controlCode;
    header.outputLength = outputLength;
    header.flags = flags;
    return discovery::sendRequestDatagram(fd_.get(), header, input, inputLength, nullptr, 0, passedDescriptor);
}

NtStatus Connection::issue(IoRequest& request, uint32_t controlCode, const void* input, uint32_t inputLength,
                           void* output, uint32_t outputLength, const AutoResetEvent* handOver) {
    // A quick check without the lock; close can still race past it, so closed_ is checked again
    // under lock_.
    if (closed_.load(std::memory_order_acquire)) return NtStatus::InvalidHandle;
    // Both directions must fit one datagram.
    if (inputLength > wire::kMaxDatagram - wire::RequestHeader::kBytes ||
        outputLength > wire::kMaxDatagram - wire::RequestHeader::kBytes || (inputLength && !input) ||
        (outputLength && !output))
        return NtStatus::InvalidParameter;
    if (handOver && !handOver->valid()) return NtStatus::InvalidHandle;
    if (request.inFlight()) return NtStatus::InvalidParameter; // an overlapped block in use twice
    // The request keeps a shared reference to this connection, taken only when it points
    // elsewhere.
    if (request.connection_.get() != this) request.connection_ = shared_from_this();

    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (closed_.load()) return NtStatus::InvalidHandle;
        if (peerGone_.load()) return NtStatus::NoSuchDevice;
        // Ids only grow from 1, so no two requests in flight share an id.
        id = nextId_++;
        request.id_ = id;
        request.output_ = static_cast<uint8_t*>(output);
        request.outputCapacity_ = outputLength;
        request.bytes_.store(0);
        request.status_.store(static_cast<uint32_t>(NtStatus::Pending));
        request.inFlight_.store(true, std::memory_order_release);
        request.prev_ = nullptr;
        // Pushed at the head of the intrusive list; unlink takes it out again from any position.
        request.next_ = head_;
        if (head_) head_->prev_ = &request;
        head_ = &request;
    }
    // Registered before sending, so a completion can never arrive unknown.
    if (sendRequest(static_cast<uint16_t>(wire::MessageType::DeviceControl), id, controlCode, input, inputLength,
                    outputLength, handOver ? handOver->descriptor() : -1))
        return NtStatus::Pending;

    std::lock_guard<std::mutex> lock(lock_);
    // The id check also catches the request having been finished and issued again under a new id.
    if (!request.inFlight() || request.id_ != id) return request.status(); // finished by a close meanwhile
    unlink(request);
    // Which side ended the connection decides the status of the failed send.
    const NtStatus status = closed_.load() ? NtStatus::InvalidHandle : NtStatus::NoSuchDevice;
    request.finish(status, 0, false);
    return status;
}

NtStatus Connection::post(uint32_t controlCode, const void* input, uint32_t inputLength) {
    if (closed_.load(std::memory_order_acquire)) return NtStatus::InvalidHandle;
    if (inputLength > wire::kMaxDatagram - wire::RequestHeader::kBytes || (inputLength && !input))
        return NtStatus::InvalidParameter;
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (closed_.load()) return NtStatus::InvalidHandle;
        if (peerGone_.load()) return NtStatus::NoSuchDevice;
        // An id of its own all the same: an older host answers it, and the
        // answer finds no request here and is dropped.
        id = nextId_++;
    }
    // No output length and the no-completion flag, so the host sends nothing back for it.
    if (sendRequest(static_cast<uint16_t>(wire::MessageType::DeviceControl), id, controlCode, input, inputLength, 0, -1,
                    wire::kRequestNoCompletion))
        return NtStatus::Success;
    return closed_.load() ? NtStatus::InvalidHandle : NtStatus::NoSuchDevice;
}

// Caller holds lock_ and the request is in the list.
void Connection::unlink(IoRequest& request) {
    if (request.prev_)
        request.prev_->next_ = request.next_;
    else
        head_ = request.next_;
    if (request.next_) request.next_->prev_ = request.prev_;
    request.prev_ = request.next_ = nullptr;
}

bool Connection::cancel(IoRequest& request) {
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Also false for a request issued on another connection.
        if (request.connection_.get() != this || !request.inFlight()) return false;
        id = request.id_;
    }
    if (closed_.load() || peerGone_.load()) return true; // it finishes as cancelled anyway
    // The request stays listed; the completion the host sends for it finishes it through deliver.
    sendRequest(static_cast<uint16_t>(wire::MessageType::Cancel), id, 0, nullptr, 0, 0, -1);
    return true;
}

void Connection::abandon(IoRequest& request) {
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!request.inFlight()) return;
        id = request.id_;
        // Unlinked and marked idle under lock_, so deliver can no longer find it and write into
        // its output buffer; no status is set.
        unlink(request);
        request.inFlight_.store(false, std::memory_order_release);
    }
    if (!closed_.load() && !peerGone_.load())
        sendRequest(static_cast<uint16_t>(wire::MessageType::Cancel), id, 0, nullptr, 0, 0, -1);
}

void Connection::deliver(const uint8_t* datagram, size_t size) {
    wire::CompletionHeader header;
    if (!header.decode(datagram, size)) return; // not a completion of ours: ignore it
    std::lock_guard<std::mutex> lock(lock_);
    for (IoRequest* r = head_; r; r = r->next_) {
        if (r->id_ != header.id) continue;
        // Copies no more than the request can hold: a 64-byte answer into a 16-byte buffer copies
        // 16 bytes and reports 16.
        const uint32_t bytes = std::min(header.outputLength, r->outputCapacity_);
        if (bytes) std::memcpy(r->output_, datagram + wire::CompletionHeader::kBytes, bytes);
        unlink(*r);
        r->finish(static_cast<NtStatus>(header.status), bytes, true);
        return;
    }
    // A completion for a request that was abandoned: nothing waits for it.
}

void Connection::finishAll(NtStatus status) {
    std::lock_guard<std::mutex> lock(lock_);
    // Each request is unlinked before finish, so head_ advances on every turn.
    while (head_) {
        IoRequest* r = head_;
        unlink(*r);
        r->finish(status, 0, true);
    }
}

void Connection::serviceLoop() {
    for (;;) {
        iovec part{receiveBuffer_.data(), receiveBuffer_.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // No control buffer is given, so any datagram carrying a descriptor comes back with
        // MSG_CTRUNC and is skipped below.
        const ssize_t received = recvmsg(fd_.get(), &message, MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) break; // end of connection: our close or the host went away
        // A datagram larger than the buffer is dropped whole.
        if (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) continue;
        deliver(receiveBuffer_.data(), static_cast<size_t>(received));
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Set under lock_: an issue that got past its peerGone_ check has already linked its
        // request, which finishAll then cancels.
        peerGone_.store(true);
    }
    // Whatever the host held is cancelled with the connection.
    finishAll(NtStatus::Cancelled);
}

bool Connection::close() {
    std::lock_guard<std::mutex> guard(closeLock_);
    // exchange lets exactly one caller see the handle open and shut it down.
    const bool wasOpen = !closed_.exchange(true);
    // Shutting down makes the service thread's recvmsg return 0 and its loop end.
    if (wasOpen) ::shutdown(fd_.get(), SHUT_RDWR);
    // Not joined from the service thread itself, where a join would throw.
    if (service_.joinable() && service_.get_id() != std::this_thread::get_id()) service_.join();
    // Also finishes what is listed when the thread was never started or is the caller.
    finishAll(NtStatus::Cancelled);
    return wasOpen;
}

} // namespace headset::platform
