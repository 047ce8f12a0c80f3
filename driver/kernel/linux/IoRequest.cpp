/*
 * Holds one control request's buffers, status and its completion, cancel and pending flags.
 * complete, setCancelRoutine, clearCancelRoutine and cancel all decide under cancelLock_.
 * Completion happens at most once and then reports to the sink. A cancel routine runs at most
 * once, outside the lock, and only if completion did not come first.
 */
#include "kernel/IoRequest.h"

namespace headset::kernel {

using protocol::NtStatus;

// A null buffer forces its length to zero; information_ starts as the whole output length.
IoRequest::IoRequest(uint32_t controlCode, const uint8_t* input, size_t inputLength, uint8_t* output,
                     size_t outputLength, CallerHandles* caller)
    : controlCode_(controlCode),
      input_(input),
      inputLength_(input ? inputLength : 0),
      output_(output),
      outputLength_(output ? outputLength : 0),
      caller_(caller),
      information_(outputLength_) {}

void IoRequest::setCompletionSink(CompletionSink sink, void* context) {
    sink_ = sink;
    sinkContext_ = context;
}

// A second complete is ignored. Clearing the routine here also makes a later clearCancelRoutine
// return false.
void IoRequest::complete(NtStatus status) {
    {
        SpinLockGuard guard(cancelLock_);
        if (completed_) return;
        completed_ = true;
        cancelRoutine_ = nullptr;
    }
    status_ = status;
    if (sink_) sink_(*this, sinkContext_);
}

void IoRequest::markPending() { pending_ = true; }

// Returns false once the request is cancelled or completed; the routine is then never stored and
// never runs.
bool IoRequest::setCancelRoutine(CancelRoutine routine, void* context) {
    SpinLockGuard guard(cancelLock_);
    if (cancelled_ || completed_) return false;
    cancelRoutine_ = routine;
    cancelContext_ = context;
    return true;
}

// True only when this call removed a routine that cancel had not yet taken; false means cancel or
// complete got there first.
bool IoRequest::clearCancelRoutine() {
    SpinLockGuard guard(cancelLock_);
    if (!cancelRoutine_) return false;
    cancelRoutine_ = nullptr;
    return true;
}

void IoRequest::cancel() {
    CancelRoutine routine = nullptr;
    void* context = nullptr;
    {
        SpinLockGuard guard(cancelLock_);
        if (completed_ || cancelled_) return;
        cancelled_ = true;
        routine = cancelRoutine_;
        context = cancelContext_;
        cancelRoutine_ = nullptr;
    }
    // The routine runs outside the lock; it completes the request itself.
    if (routine) routine(*this, context);
}

bool IoRequest::isCompleted() const {
    SpinLockGuard guard(cancelLock_);
    return completed_;
}

bool IoRequest::isCancelled() const {
    SpinLockGuard guard(cancelLock_);
    return cancelled_;
}

} // namespace headset::kernel
