/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of onRequest on a thread of its own. The handler
 * writes one byte into a pipe, and the watch thread reads it and runs the callback outside signal
 * context. The destructor restores default handling, then sends a stop byte and joins.
 */
#include "platform/TerminationRequest.h"
#include "platform/ThreadName.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace headset::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr char kSignalled = 's';
constexpr char kStop = 'x';

// Shared with the handler as an atomic; -1 means no pipe, so a signal before setup or after
// teardown writes nothing.
std::atomic<int> signalPipe{-1};

// Only what is safe in a signal handler: one write.
void onSignal(int) {
    const int fd = signalPipe.load();
    // The write may change errno while the interrupted code still relies on it.
    const int saved = errno;
    if (fd >= 0) [[maybe_unused]]
        auto n = write(fd, &kSignalled, 1);
    errno = saved;
}

} // namespace

TerminationRequest::TerminationRequest(std::function<void()> onRequest) : onRequest_(std::move(onRequest)) {
    int ends[2];
    // Without a pipe, no handler is installed and no thread starts, so the destructor skips the
    // join.
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    signalPipe.store(writeEnd_.get());
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls elsewhere that these signals interrupt resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &action, nullptr);
    thread_ = std::thread([this] { watch(); });
    nameThread(thread_, "quit-request");
}

TerminationRequest::~TerminationRequest() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaction(s, &action, nullptr);
    // Cleared before the stop byte, so a late signal can no longer write into a pipe about to
    // close.
    signalPipe.store(-1);
    if (thread_.joinable()) {
        [[maybe_unused]] auto n = write(writeEnd_.get(), &kStop, 1);
        thread_.join();
    }
}

void TerminationRequest::watch() {
    for (;;) {
        char c = 0;
        const ssize_t n = read(readEnd_.get(), &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of file, a read error or the stop byte end the thread; each signalled byte gives one
        // call, so two signals give two calls.
        if (n <= 0 || c == kStop) return;
        onRequest_();
    }
}

} // namespace headset::platform
