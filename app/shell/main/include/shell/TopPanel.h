#pragma once
// The strip across the top of the main window, which has no title bar: the
// logo (opens the product's web page), the settings and help buttons, the
// minimise and hide buttons, and dragging the window by any empty part of
// the strip. It draws no background; the main component's shows through.
// The window buttons post commands 1001 (minimise) and 1002 (hide) to the
// top-level window. Message thread only.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::shell {

class TopPanel : public juce::Component, private juce::Button::Listener {
public:
    // What the buttons open. The defaults run the settings and about dialogs
    // modally and hand the logo's address to the desktop's opener; tests
    // replace them.
    struct Actions {
        std::function<void(juce::Component& topLevel)> openSettings;
        std::function<void()> openAbout;
        std::function<void(const juce::String& address)> openWebPage;
    };
    static Actions defaultActions();

    explicit TopPanel(Actions actions = defaultActions());
    ~TopPanel() override;

    // The tooltips of the settings and help buttons.
    void applyLanguage();

    juce::ImageButton& logoButton() { return logo; }
    juce::ImageButton& settingsButton() { return settings; }
    juce::ImageButton& helpButton() { return help; }
    juce::ShapeButton& minimiseButton() { return minimise; }
    juce::ShapeButton& hideButton() { return hide; }

    void paint(juce::Graphics&) override {}
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

private:
    void buttonClicked(juce::Button* button) override;
    void postToWindow(int command);
    void openLogoAddress();

    Actions actions;
    juce::ComponentDragger dragger;
    juce::ImageButton logo;
    juce::ShapeButton hide;
    juce::ShapeButton minimise;
    juce::ImageButton settings;
    juce::ImageButton help;
};

} // namespace headset::shell
