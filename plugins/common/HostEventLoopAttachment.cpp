#include "HostEventLoopAttachment.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "HostEventLoop.h"

// The framework's plug-in message thread and its Linux event loop hooks.
// They are internal headers of the framework (the X headers are needed to
// declare the window system the thread opens); this file is their only user
// here and includes nothing after them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

// Why this is safe:
// - The framework's plug-in client keeps one message thread per plug-in
//   binary, shared (SharedResourcePointer) by its factory and its
//   processors; the pointer below names the same thread. Stopping it is what
//   the client itself does when a host lends its run loop to an editor
//   window: the host's message thread becomes the plug-in's message thread,
//   and every message the plug-in posts makes one of its registered
//   descriptors readable (the message queue's socket, the window system's
//   connection), which the host's loop then reports.
// - We attach only when the host's lookup answers, and it answers only on
//   the host's message thread; that thread then dispatches everything.
//   Exactly one thread dispatches at any time: if the client starts its own
//   thread again (an editor of this plug-in closed in a host that lent its
//   run loop to the editor), the next report finds it running and hands the
//   messages back to it for good.
// - When the last processor goes, the framework's thread is started again,
//   so the binary ends (or is used again) as the client left it.
struct HostEventLoopAttachment::State final : juce::LinuxEventLoopInternal::Listener {
    explicit State(const HeadsetHostEventLoop& hostLoop) : loop(hostLoop) {}

    const HeadsetHostEventLoop& loop;
    juce::SharedResourcePointer<juce::MessageThread> frameworkThread;
    std::mutex lock;              // guards watched: the descriptor set changes on any thread
    std::vector<int> watched;
    std::atomic<bool> handedBack{false};

    void fdCallbacksChanged() override { resync(); }

    void resync()
    {
        if (handedBack.load())
            return;
        auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort(wanted.begin(), wanted.end());
        std::lock_guard<std::mutex> guard(lock);
        for (int fd : watched)
            if (!std::binary_search(wanted.begin(), wanted.end(), fd))
                loop.unwatch(fd);
        for (int fd : wanted)
            if (std::find(watched.begin(), watched.end(), fd) == watched.end())
                loop.watch(fd, &State::ready, this);
        watched = std::move(wanted);
    }

    void unwatchAll()
    {
        std::lock_guard<std::mutex> guard(lock);
        for (int fd : watched)
            loop.unwatch(fd);
        watched.clear();
    }

    // On the host's message thread.
    static void ready(void* context, int)
    {
        auto& self = *static_cast<State*>(context);
        if (self.frameworkThread->isRunning()) {
            self.handedBack.store(true);
            self.unwatchAll();
            return;
        }
        while (juce::dispatchNextMessageOnSystemQueue(true)) {
        }
    }
};

HostEventLoopAttachment::HostEventLoopAttachment()
{
    const auto lookup = reinterpret_cast<HeadsetHostEventLoopLookup>(dlsym(RTLD_DEFAULT, kHeadsetHostEventLoopSymbol));
    const HeadsetHostEventLoop* loop = lookup != nullptr ? lookup() : nullptr;
    if (loop == nullptr || loop->version < kHeadsetHostEventLoopVersion || loop->watch == nullptr ||
        loop->unwatch == nullptr)
        return;   // any other host: the framework's own thread stays

    state_ = std::make_unique<State>(*loop);
    state_->frameworkThread->stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*state_);
    // A message the stopped thread left in the queue keeps its socket
    // readable, so the host's loop reports it on its next turn.
    state_->resync();
}

HostEventLoopAttachment::~HostEventLoopAttachment()
{
    if (!state_)
        return;
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*state_);
    state_->unwatchAll();
    if (!state_->frameworkThread->isRunning())
        state_->frameworkThread->start();
}

bool HostEventLoopAttachment::attached() const
{
    return state_ != nullptr && !state_->handedBack.load() && !state_->frameworkThread->isRunning();
}
