#pragma once
// The message the application's components post to each other through
// juce::MessageListener::postMessage: a kind (`code`) and, for some kinds, a
// text. Delivered asynchronously on the message thread, in posting order;
// the framework deletes it after delivery, so every post makes a new one.
//
// Codes in use: 3 (a voice effect was chosen; text = effect name),
// 4 and 5 (inside the effect list; 5 carries a category), 45 (workbench to
// the effects page; text = effect name), 46 (inside the plug-in list: a scan
// or the stored list's load ended), 66 (headset gone), 68 to 71 (show the
// volume, equaliser, 7.1 or microphone page).
#include <juce_events/juce_events.h>

class MyMessage final : public juce::Message {
public:
    explicit MyMessage(int messageCode, juce::String messageText = {})
        : code(messageCode), text(std::move(messageText)) {}

    // Posts a new message to `listener`; a null listener gets nothing.
    static void post(juce::MessageListener* listener, int code, const juce::String& text = {})
    {
        if (listener != nullptr)
            listener->postMessage(new MyMessage(code, text));
    }

    int code = 0;
    juce::String text;
};
