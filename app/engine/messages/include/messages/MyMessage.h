#pragma once
// The message the application's components post to each other through
// juce::MessageListener::postMessage: a kind (`code`) and, for some kinds, a
// text. Delivered asynchronously on the message thread, in posting order;
// the framework deletes it after delivery, so every post makes a new one.
#include <juce_events/juce_events.h>

namespace headset {

class MyMessage final : public juce::Message {
public:
    // The kinds of message. The values are the product's own: keep them.
    enum class Code : int {
        EffectChosen = 3,       // a voice effect was chosen; text = effect name
        EffectClicked = 4,      // inside the effect list: a row of the effects column
        CategoryChosen = 5,     // inside the effect list; text = category
        EffectShown = 45,       // workbench to the effects page; text = effect name
        PluginListChanged = 46, // inside the plug-in list: a scan or the stored list's load ended
        DeviceGone = 66,        // the headset went away
        ShowVolumePage = 68,
        ShowEqualiserPage = 69,
        ShowSurroundPage = 70,
        ShowMicrophonePage = 71,
    };

    explicit MyMessage(Code messageCode, juce::String messageText = {})
        : code(messageCode), text(std::move(messageText)) {}

    // Posts a new message to `listener`; a null listener gets nothing.
    static void post(juce::MessageListener* listener, Code code, const juce::String& text = {}) {
        if (listener != nullptr)
            listener->postMessage(new MyMessage(code, text));
    }

    Code code = {};
    juce::String text;
};

} // namespace headset
