#pragma once
// The plug-in's message loop, asleep until something happens.
//
// On Linux the framework's VST3 client runs the plug-in's messages (its
// timers, its asynchronous updates, its window events) on a thread of its
// own unless a host lends it a run loop, which it accepts only through an
// open editor's frame. That thread looks at its queue and sleeps 1 ms, for
// ever: about 1,000 wake-ups a second in every plug-in binary of a host
// that shows no editor, which is how the application uses the components.
//
// This loop replaces that sleep and nothing else. It runs inside a message
// handled on that same framework thread, so the thread that dispatches the
// plug-in's messages stays the one it always was (the plug-in's and the
// framework's checks of "the message thread" answer as before). It waits in
// poll() on the framework's own event descriptors (its message queue and
// its X connection, the set a host with a run loop is given) plus a wake-up
// descriptor of its own, without holding any of the framework's locks, and
// hands every ready descriptor to the framework's dispatch, as the
// framework's own applications do on their main thread. It leaves, and the
// framework's loop takes over again, when:
//   - the thread is asked to end (a host lends its run loop, the last
//     instance goes): the exit signal writes the wake-up descriptor, so the
//     framework's join never waits on this poll;
//   - the framework's dispatch loop is stopped (its quit message wakes the
//     poll through the message queue);
//   - the set of descriptors changes (a window opened or closed): the poll
//     is set up again from the new set.
// A host that already lent its run loop dispatches on its own thread, which
// is no framework thread: the loop then does not start at all. So in every
// host the plug-in's messages are dispatched by exactly one thread, at the
// same moments or sooner; only the idle polling goes.
#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "posix/UniqueFd.h"

namespace juce {
// The framework's dispatch of whatever its event descriptors have ready
// (defined in its Linux messaging).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace headset::plugins {

class QuietMessageLoop final : private juce::Thread::Listener, private juce::LinuxEventLoopInternal::Listener {
public:
    // A look without a wake-up, should a descriptor never report.
    static constexpr int kSafetyNetMs = 1000;

    // Any thread: the framework's plug-in thread enters the loop with its
    // next message. Called again while the loop runs, nothing happens.
    static void enterSoon() {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;
        juce::MessageManager::callAsync([] { instance().run(); });
    }

private:
    static QuietMessageLoop& instance() {
        static QuietMessageLoop loop;
        return loop;
    }

    QuietMessageLoop() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void run() {
        auto* thread = juce::Thread::getCurrentThread();
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        // Only on the framework's own thread (a host's loop is no framework
        // thread), once, and only with a wake-up descriptor.
        if (thread == nullptr || messages == nullptr || !wake_ || running_)
            return;
        running_ = true;
        thread->addListener(this);
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
        descriptorsChanged_ = true;

        const auto mustLeave = [thread, messages] {
            return thread->threadShouldExit() || messages->hasStopMessageBeenSent();
        };
        std::vector<pollfd> watched;
        while (!mustLeave()) {
            while (!mustLeave() && juce::dispatchNextMessageOnSystemQueue(true)) {
            }
            if (mustLeave())
                break;
            if (descriptorsChanged_.exchange(false)) {
                watched.clear();
                watched.push_back({wake_.get(), POLLIN, 0});
                for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                    watched.push_back({fd, POLLIN, 0});
            }
            if (::poll(watched.data(), static_cast<nfds_t>(watched.size()), kSafetyNetMs) > 0 &&
                (watched.front().revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto bytes = ::read(wake_.get(), &count, sizeof count);
            }
        }

        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
        thread->removeListener(this);
        running_ = false;
    }

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto bytes = ::write(wake_.get(), &one, sizeof one);
    }

    // From the thread that asks the framework's thread to end.
    void exitSignalSent() override { wake(); }
    // From whichever thread adds or removes a descriptor.
    void fdCallbacksChanged() override {
        descriptorsChanged_ = true;
        wake();
    }

    const posix::UniqueFd wake_;
    bool running_ = false; // the framework's thread only
    std::atomic<bool> descriptorsChanged_{true};
};

} // namespace headset::plugins

#else

namespace headset::plugins {

class QuietMessageLoop {
public:
    static void enterSoon() {}
};

} // namespace headset::plugins

#endif
