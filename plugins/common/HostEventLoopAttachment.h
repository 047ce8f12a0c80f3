#pragma once
// While an application that lends its event loop (HostEventLoop.h) hosts this
// plug-in, the plug-in's framework messages are dispatched on that
// application's message thread, when their descriptors become readable, and
// the framework's own plug-in message thread (which looks for messages and
// sleeps 1 ms, for ever) is stopped. In any other host nothing changes.
//
// One per plug-in binary, shared by its processors (hold it through a
// juce::SharedResourcePointer); made and destroyed on the host's message
// thread, where hosts make and destroy processors.
#include <memory>

class HostEventLoopAttachment {
public:
    HostEventLoopAttachment();
    ~HostEventLoopAttachment();
    HostEventLoopAttachment(const HostEventLoopAttachment&) = delete;
    HostEventLoopAttachment& operator=(const HostEventLoopAttachment&) = delete;

    // True while the host's loop dispatches this plug-in's messages.
    bool attached() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
