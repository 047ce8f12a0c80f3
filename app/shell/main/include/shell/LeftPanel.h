#pragma once
// The page buttons down the left edge of the main window: volume, equaliser,
// 7.1 and microphone, each a 120 x 130 picture with its caption drawn
// underneath from the language table at paint time. A click lights the
// clicked button (its pressed picture in every state), puts the others back
// to their three pictures and posts the page's message (a Show...Page) to the
// listener given at construction. Message thread only.
#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "messages/MyMessage.h"

namespace headset::shell {

class LeftPanel : public juce::Component, private juce::Button::Listener {
public:
    enum Page { volumePage,
                equaliserPage,
                surroundPage,
                microphonePage };
    static constexpr int pageCount = 4;

    // Messages posted for each page, in the order of Page.
    static constexpr std::array<MyMessage::Code, pageCount> pageMessages{MyMessage::Code::ShowVolumePage, MyMessage::Code::ShowEqualiserPage,
                                                                         MyMessage::Code::ShowSurroundPage, MyMessage::Code::ShowMicrophonePage};

    explicit LeftPanel(juce::MessageListener& listener);
    ~LeftPanel() override;

    juce::ImageButton& pageButton(Page page) { return buttons[static_cast<size_t>(page)]; }
    Page selectedPage() const { return selected; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    struct Pictures {
        juce::Image normal, over, down;
    };

    void buttonClicked(juce::Button* button) override;
    void select(Page page);

    juce::MessageListener& listener;
    std::array<Pictures, pageCount> pictures;
    std::array<juce::ImageButton, pageCount> buttons;
    Page selected = volumePage;
};

} // namespace headset::shell
