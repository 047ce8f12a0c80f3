/*
 * Loads three pictures per page button from the data folder and keeps one page selected. It also
 * paints the captions and separators. select() swaps picture sets so the chosen button shows its
 * down picture in every state, while the rest get normal, over and down. A click selects that page
 * and posts its message to the listener. The buttons stack in 130-pixel slots from the top.
 * Captions are painted by the panel itself, so the child buttons draw over them.
 */
#include "shell/LeftPanel.h"

#include "messages/MyMessage.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"

namespace headset::shell {
namespace {

constexpr int kButtonX = 5;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 130;
constexpr int kPanelWidth = 130;
constexpr int kCaptionTop = 100; // within each button's 130-pixel slot
constexpr int kCaptionHeight = 20;
constexpr float kCaptionFontHeight = 20.0f;
const juce::Colour kCaptionColour(0xFFFFFFFF);
const juce::Colour kSeparatorColour(0xFF0066FF);

// Picture file stem and caption text of each page, in the order of Page.
struct PageArt {
    const char* stem;
    TextId caption;
};
// Pictures load as imgs/left/<stem>-normal.png, -over.png and -down.png; for example, the surround
// page's pressed picture is imgs/left/7.1-down.png.
constexpr std::array<PageArt, LeftPanel::pageCount> kPages{{{"vol", TextId::VolumePageCaption},
                                                            {"eq", TextId::EqualiserPageCaption},
                                                            {"7.1", TextId::SurroundPageCaption},
                                                            {"mic", TextId::MicrophonePageCaption}}};

void setPictures(juce::ImageButton& button, const juce::Image& normal, const juce::Image& over,
                 const juce::Image& down) {
    const auto clear = juce::Colours::transparentBlack;
    // The button keeps its size and rescales the images, preserving their proportions, at full
    // opacity with no tint. A threshold of 0 lets any point of the button take clicks.
    button.setImages(false, true, true, normal, 1.0f, clear, over, 1.0f, clear, down, 1.0f, clear, 0.0f);
}

} // namespace

LeftPanel::LeftPanel(juce::MessageListener& messageListener) : listener(messageListener) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        const juce::String folder = juce::String("imgs/left/") + kPages[i].stem;
        pictures[i] = {loadDataImage(folder + "-normal.png"), loadDataImage(folder + "-over.png"),
                       loadDataImage(folder + "-down.png")};
        buttons[i].addListener(this);
        addAndMakeVisible(buttons[i]);
    }
    // Matches the default of selected. It posts nothing; RightPanel shows the volume page first by
    // itself.
    select(volumePage);
}

LeftPanel::~LeftPanel() {
    for (auto& button : buttons) button.removeListener(this);
}

void LeftPanel::select(Page page) {
    selected = page;
    for (size_t i = 0; i < buttons.size(); ++i) {
        const auto& p = pictures[i];
        if (static_cast<int>(i) == page)
            setPictures(buttons[i], p.down, p.down, p.down);
        else
            setPictures(buttons[i], p.normal, p.over, p.down);
    }
}

void LeftPanel::buttonClicked(juce::Button* button) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (button != &buttons[i]) continue;
        const auto page = static_cast<Page>(i);
        select(page);
        // A click on the page already shown posts again: the receiver treats
        // it as a request to show that page, which is harmless.
        MyMessage::post(&listener, pageMessages[i]);
        // Only one button can match, so the search ends here.
        return;
    }
}

void LeftPanel::resized() {
    int y = 0;
    for (auto& button : buttons) {
        button.setBounds(kButtonX, y, kButtonWidth, kButtonHeight);
        // Each button starts at the previous one's bottom, giving tops of 0, 130, 260 and 390.
        y = button.getBottom();
    }
}

void LeftPanel::paint(juce::Graphics& g) {
    g.setFont(kCaptionFontHeight);
    g.setColour(kCaptionColour);
    for (size_t i = 0; i < kPages.size(); ++i) {
        // This uses the same 130-pixel steps as resized, so caption i lands 100 pixels into button
        // i's slot.
        const int slotTop = static_cast<int>(i) * kButtonHeight;
        g.drawText(languageString(kPages[i].caption), 0, slotTop + kCaptionTop, kPanelWidth, kCaptionHeight,
                   juce::Justification::centred, true);
    }
    g.setColour(kSeparatorColour);
    // Draws three separators at y 130, 260 and 390, between the four slots, 110 pixels wide from x
    // 10.
    for (int i = 1; i < pageCount; ++i) g.fillRect(10, i * kButtonHeight, 110, 2);
}

} // namespace headset::shell
