/*
 * Lets the user turn autostart on or off and pick the interface language. The constructor reads
 * the existing autostart entry and the active language into the controls. A switch click writes or
 * removes the autostart entry, pointing it at this executable with the hide argument. A language
 * pick changes the active language, relabels the captions and posts a refresh command to the
 * owner. The cross ends the top-level window's modal loop, and dragging the content moves that
 * window.
 */
#include "dialogs/SetWin.h"

#include "platform/AutostartEntry.h"
#include "platform/DebugOutput.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"
#include "shell/LanguageTables.h"
#include "shell/WindowCommands.h"

namespace headset::dialogs {
namespace {

// Two diagonal strokes in a unit square. The close button scales the path to its 20 x 20 bounds,
// keeping proportions.
juce::Path crossShape() {
    juce::Path cross;
    cross.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, 0.15f);
    cross.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, 0.15f);
    return cross;
}

} // namespace

SetWin::SetWin(juce::Component* owner)
    : owner_(owner), closeButton_({}, juce::Colours::white, juce::Colours::white, juce::Colours::white) {
    applyCaptions();

    // The language names stay in their own language whatever is active.
    languageChooser_.addItem(juce::String::fromUTF8("简体中文"), shell::LanguageTables::chinese);
    languageChooser_.addItem("English", shell::LanguageTables::english);
    // Asynchronous: the handler runs once the dialog's modal loop does, and
    // re-applies the language that is active.
    languageChooser_.setSelectedId(shell::activeLanguage(), juce::sendNotificationAsync);
    languageChooser_.addListener(this);

    closeButton_.setShape(crossShape(), false, true, true);
    closeButton_.addListener(this);
    addAndMakeVisible(closeButton_);

    // The switch starts from whether the entry exists. Sending no notification keeps construction
    // from rewriting the entry.
    autostartSwitch_.setToggleState(platform::AutostartEntry(autostartName).exists(), juce::dontSendNotification);
    autostartSwitch_.addListener(this);

    addAndMakeVisible(autostartCaption_);
    addAndMakeVisible(autostartSwitch_);
    addAndMakeVisible(languageCaption_);
    addAndMakeVisible(languageChooser_);

    background_ = shell::loadDataImage("imgs/set/bk.png");
    titleIcon_ = shell::loadDataImage("imgs/set/set.png");
    setSize(width, height);
}

SetWin::~SetWin() {
    languageChooser_.removeListener(this);
    closeButton_.removeListener(this);
    autostartSwitch_.removeListener(this);
}

void SetWin::applyCaptions() {
    autostartCaption_.setText(shell::languageString(shell::TextId::AutostartCaption), juce::dontSendNotification);
    languageCaption_.setText(shell::languageString(shell::TextId::LanguageCaption), juce::dontSendNotification);
}

void SetWin::paint(juce::Graphics& g) {
    // 0xFF333333: each channel of mid grey times 0.4.
    g.fillAll(juce::Colour(0xFF808080).darker(1.5f));
    if (background_.isValid()) g.drawImageAt(background_, 0, 0);
    if (titleIcon_.isValid()) g.drawImageAt(titleIcon_, 5, 5);
    g.setColour(juce::Colours::white);
    // The title text is fixed, not taken from the language table.
    g.drawText("Setting", juce::Rectangle<int>(30, 5, 60, 20), juce::Justification::centredLeft, true);
}

void SetWin::resized() {
    autostartCaption_.setBounds(20, 40, 100, 20);
    autostartSwitch_.setBounds(120, 40, 100, 20);
    languageCaption_.setBounds(20, 70, 100, 20);
    languageChooser_.setBounds(120, 70, 100, 20);
    // The cross keeps a 5-pixel margin from the right edge, whatever the width.
    closeButton_.setBounds(getWidth() - 25, 5, 20, 20);
}

void SetWin::mouseDown(const juce::MouseEvent& e) {
    // Drags the whole top-level window, since the dialog has no title bar to grab. The dragger
    // remembers the start used by mouseDrag.
    if (auto* window = getTopLevelComponent()) dragger_.startDraggingComponent(window, e);
}

void SetWin::mouseDrag(const juce::MouseEvent& e) {
    if (auto* window = getTopLevelComponent()) dragger_.dragComponent(window, e, nullptr);
}

void SetWin::switchAutostart(bool on) {
    const platform::AutostartEntry entry(autostartName);
    const auto executable = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    // Turning on records the executable's full path with autostartArgument; turning off removes
    // the entry. Each returns an error text, empty on success.
    const std::string error = on ? entry.write(executable.getFullPathName().toStdString(), autostartArgument)
                                 : entry.remove();
    if (error.empty()) return;
    // The switch shows what the session will do at the next login, not what
    // was asked for.
    platform::debugOutput(("autostart: " + error).c_str());
    autostartSwitch_.setToggleState(entry.exists(), juce::dontSendNotification);
}

void SetWin::buttonClicked(juce::Button* button) {
    if (button == &autostartSwitch_) {
        // A toggle button flips its state before listeners hear the click, so the state names the
        // wanted setting.
        switchAutostart(autostartSwitch_.getToggleState());
    } else if (button == &closeButton_) {
        // Ends SetDlg::run's modal loop with 1, the same result a system close gives.
        if (auto* window = getTopLevelComponent()) window->exitModalState(1);
    }
}

void SetWin::comboBoxChanged(juce::ComboBox* box) {
    if (box != &languageChooser_) return;
    // Item ids are the language ids, so the selected id passes straight to setLanguage.
    shell::setLanguage(languageChooser_.getSelectedId());
    // The SafePointer reads null once the owner is deleted, so the post is skipped then.
    if (owner_ != nullptr) owner_->postCommandMessage(shell::commandRefreshTexts);
    applyCaptions();
}

} // namespace headset::dialogs
