#pragma once
// The content of the settings window: the autostart switch and the language
// chooser, with its own title, close cross and dragging. The default look
// draws it, over a background image of the data folder.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::dialogs {

class SetWin : public juce::Component, private juce::ComboBox::Listener, private juce::Button::Listener {
public:
    static constexpr int width = 240;
    static constexpr int height = 120;
    // The autostart entry's name and the argument that starts the program
    // with its window hidden.
    static constexpr const char* autostartName = "MorvanUtility";
    static constexpr const char* autostartArgument = "hide";

    // owner (the main window) hears of language changes through
    // shell::commandRefreshTexts; it may be null or go away first.
    explicit SetWin(juce::Component* owner);
    ~SetWin() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    juce::ToggleButton& autostartSwitch() { return autostartSwitch_; }
    juce::ComboBox& languageChooser() { return languageChooser_; }
    juce::Button& closeButton() { return closeButton_; }
    const juce::Label& autostartCaption() const { return autostartCaption_; }
    const juce::Label& languageCaption() const { return languageCaption_; }

private:
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void applyCaptions();
    void switchAutostart(bool on);

    juce::Component::SafePointer<juce::Component> owner_;
    juce::ComponentDragger dragger_;
    juce::Image background_;
    juce::Image titleIcon_;
    juce::Label autostartCaption_;
    juce::ToggleButton autostartSwitch_;
    juce::Label languageCaption_;
    juce::ComboBox languageChooser_;
    juce::ShapeButton closeButton_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetWin)
};

} // namespace headset::dialogs
