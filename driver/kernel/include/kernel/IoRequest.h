#pragma once
// One device-control request as the I/O manager hands it to a driver:
// control code, the caller's input and output buffers (used in place), a
// completion that reaches the caller exactly once, and an optional cancel
// routine for requests the driver parks.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernel/SpinLock.h"
#include "protocol/NtStatus.h"
#include "protocol/WireBuffer.h"

namespace headset::kernel {

class SignalTarget;

// The calling process's handle table, as far as a driver may use it: turn a
// handle value from a request into a referenced event object.
class CallerHandles {
public:
    virtual ~CallerHandles() = default;
    // Null when the handle does not name an event the caller may signal.
    virtual std::shared_ptr<SignalTarget> referenceEvent(uint64_t handle) = 0;
};

class IoRequest {
public:
    using CompletionSink = void (*)(IoRequest&, void* context);
    using CancelRoutine = void (*)(IoRequest&, void* context);

    IoRequest(uint32_t controlCode, const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputLength,
              CallerHandles* caller = nullptr);
    IoRequest(const IoRequest&) = delete;
    IoRequest& operator=(const IoRequest&) = delete;

    uint32_t controlCode() const { return controlCode_; }
    size_t inputLength() const { return inputLength_; }
    size_t outputLength() const { return outputLength_; }
    protocol::WireReader input() const { return protocol::WireReader(input_, inputLength_); }
    protocol::WireWriter output() { return protocol::WireWriter(output_, outputLength_); }
    CallerHandles* caller() const { return caller_; }

    // Set by whoever issued the request (the host's connection, a test).
    void setCompletionSink(CompletionSink sink, void* context);

    // Driver side. complete() finishes the request. A second complete() is
    // ignored.
    void complete(protocol::NtStatus status);
    // The information count: how many bytes at the start of the output the
    // driver filled. Unless the driver sets it, the whole output buffer goes
    // back to the caller; a handler whose answer is shorter than the buffer
    // (the link's read: a count and the frames it carries) sets it, so that
    // the rest is not copied to the caller for nothing. Clamped to the
    // output's length.
    void setInformation(size_t bytes) { information_ = bytes < outputLength_ ? bytes : outputLength_; }
    size_t information() const { return information_; }
    void markPending();
    // Installs a cancel routine. Returns false if the request was cancelled
    // already, in which case the driver must complete it itself.
    bool setCancelRoutine(CancelRoutine routine, void* context);
    // Removes the routine before completing a parked request normally; false
    // when the cancel routine has already been claimed by a cancel.
    bool clearCancelRoutine();

    // I/O manager side: the caller closed its handle or cancelled. Runs the
    // cancel routine once if one is set (the routine completes the request).
    void cancel();

    bool isCompleted() const;
    bool isPending() const { return pending_; }
    bool isCancelled() const;
    protocol::NtStatus status() const { return status_; }

private:
    const uint32_t controlCode_;
    const uint8_t* input_;
    const size_t inputLength_;
    uint8_t* output_;
    const size_t outputLength_;
    CallerHandles* caller_;
    size_t information_;

    CompletionSink sink_ = nullptr;
    void* sinkContext_ = nullptr;

    mutable SpinLock cancelLock_; // guards the four fields below
    CancelRoutine cancelRoutine_ = nullptr;
    void* cancelContext_ = nullptr;
    bool cancelled_ = false;
    bool completed_ = false;

    bool pending_ = false;
    protocol::NtStatus status_ = protocol::NtStatus::Pending;
};

} // namespace headset::kernel
