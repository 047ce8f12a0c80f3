/*
 * Builds the window's top strip: a logo, settings and help image buttons, and two white stroked
 * shapes that hide and minimise the window. Presses on the strip outside the buttons drag the
 * whole top-level window. Clicks come back to buttonClicked, which either posts a command to the
 * top-level component or calls one of the Actions passed in; defaultActions supplies the real
 * dialogs and the browser launch. The logo opens the address from the language strings only when
 * the platform check accepts it.
 */
#include "shell/TopPanel.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/SetDlg.h"
#include "platform/WebAddress.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"
#include "shell/WindowCommands.h"

namespace headset::shell {
namespace {

// In unit-square units: the stroke is 0.15 of the shape's side before the button scales it.
constexpr float kStrokeThickness = 0.15f;

// Shapes in the unit square, stroked.
juce::Path stroked(const juce::Path& lines) {
    juce::Path shape;
    juce::PathStrokeType(kStrokeThickness).createStrokedPath(shape, lines);
    return shape;
}

juce::Path crossShape() {
    juce::Path lines;
    lines.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, 0.0f);
    lines.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
    return stroked(lines);
}

juce::Path barShape() {
    juce::Path lines;
    lines.startNewSubPath(0.0f, 0.5f);
    lines.lineTo(1.0f, 0.5f);
    return stroked(lines);
}

void setUpShapeButton(juce::ShapeButton& button, const juce::Path& shape) {
    // The button keeps the bounds resized gives it and scales the unit-square shape into them with
    // its proportions kept and a drop shadow.
    button.setShape(shape, false, true, true);
}

// Image buttons of the strip draw their pictures centred at their own size.
void setPictures(juce::ImageButton& button, const juce::String& normal, const juce::String& over,
                 const juce::String& down, float normalOpacity, float overOpacity, float downOpacity) {
    const auto clear = juce::Colours::transparentBlack;
    const juce::String folder = "imgs/top/";
    // The transparent overlay colour leaves each picture untinted, so the three states differ only
    // by picture and opacity.
    button.setImages(false, false, true, loadDataImage(folder + normal), normalOpacity, clear,
                     loadDataImage(folder + over), overOpacity, clear, loadDataImage(folder + down), downOpacity,
                     clear);
}

} // namespace

TopPanel::Actions TopPanel::defaultActions() {
    Actions a;
    a.openSettings = [](juce::Component& topLevel) { dialogs::SetDlg::run(&topLevel); };
    a.openAbout = [] { dialogs::AboutDlg::run(); };
    // The address reaches the browser as one argument, never through a shell
    // command line as JUCE's own launcher would pass it.
    a.openWebPage = [](const juce::String& address) { platform::openWebAddress(address.toStdString()); };
    return a;
}

TopPanel::TopPanel(Actions a)
    : actions(std::move(a)), hide({}, juce::Colours::white, juce::Colours::white, juce::Colours::white), minimise({}, juce::Colours::white, juce::Colours::white, juce::Colours::white) {
    setPictures(logo, "logo-normal.png", "logo.png", "logo.png", 1.0f, 1.0f, 1.0f);
    logo.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setPictures(settings, "btn-set-normal.png", "btn-set-down.png", "btn-set-normal.png", 0.8f, 0.9f, 1.0f);
    setPictures(help, "btn-help-normal.png", "btn-help-down.png", "btn-help-normal.png", 0.8f, 0.9f, 1.0f);
    setUpShapeButton(hide, crossShape());
    setUpShapeButton(minimise, barShape());
    // Each of the five buttons reports to this panel; the destructor removes the same five
    // listeners.
    for (juce::Button* b : std::initializer_list<juce::Button*>{&logo, &hide, &minimise, &settings, &help}) {
        b->addListener(this);
        addAndMakeVisible(b);
    }
    applyLanguage();
}

TopPanel::~TopPanel() {
    for (juce::Button* b : std::initializer_list<juce::Button*>{&logo, &hide, &minimise, &settings, &help})
        b->removeListener(this);
}

// Reads the current language's strings each time it is called; only the settings and help buttons
// get tooltips.
void TopPanel::applyLanguage() {
    settings.setTooltip(languageString(TextId::SettingsTip));
    help.setTooltip(languageString(TextId::HelpTip));
}

// Laid out from the right edge: with a width of 400, hide sits at x 375, minimise at 345, settings
// at 267 and help at 301, leaving 10 px after settings and 20 px before minimise.
void TopPanel::resized() {
    logo.setBounds(10, 10, 140, 60);
    hide.setBounds(getWidth() - 25, 5, 20, 20);
    minimise.setBounds(hide.getX() - 30, 5, 20, 20);
    settings.setBounds(minimise.getX() - 78, 0, 24, 30);
    help.setBounds(settings.getX() + 34, 0, 24, 30);
}

void TopPanel::mouseDown(const juce::MouseEvent& e) {
    // The drag is measured in the top-level window's coordinates, and mouseDrag continues it, so
    // the window follows the pointer.
    if (auto* window = getTopLevelComponent()) dragger.startDraggingComponent(window, e.getEventRelativeTo(window));
}

void TopPanel::mouseDrag(const juce::MouseEvent& e) {
    if (auto* window = getTopLevelComponent()) dragger.dragComponent(window, e.getEventRelativeTo(window), nullptr);
}

void TopPanel::postToWindow(int command) {
    // Posted rather than acted on, so the window handles the command after this click has
    // returned; without a top-level component nothing happens.
    if (auto* window = getTopLevelComponent()) window->postCommandMessage(command);
}

void TopPanel::openLogoAddress() {
    // The text comes from a data file the user can replace, and the desktop
    // would open anything else (a local file, a program's scheme) with
    // whatever handles it: web addresses only, anything else opens nothing.
    const auto text = languageString(TextId::WebAddress).trim();
    if (!platform::isOpenableWebAddress(text.toStdString())) return;
    actions.openWebPage(text);
}

void TopPanel::buttonClicked(juce::Button* button) {
    if (button == &hide) {
        postToWindow(commandHide);
    } else if (button == &minimise) {
        postToWindow(commandMinimise);
    } else if (button == &logo) {
        openLogoAddress();
    } else if (button == &settings) {
        // The settings dialog is given the top-level component; without one the click does
        // nothing.
        if (auto* window = getTopLevelComponent()) actions.openSettings(*window);
    } else if (button == &help) {
        actions.openAbout();
    }
}

} // namespace headset::shell
