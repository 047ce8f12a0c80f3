/*
 * Shows one row of sixteen colour-coded numbered toggle buttons in a headerless table, plus add
 * and remove buttons whose enabled state the caller sets. Clicks and selections are forwarded to
 * the listener, and buttons are told apart only by their text, so "+" and "-" act as their
 * identity.
 */
#include "workbench/NumberedBoxes.h"

namespace headset::workbench {

NumberedBoxes::NumberedBoxes(Listener& l) : juce::TableListBox("NumberedBoxes"), listener(l) {
    setModel(this);
    auto& head = getHeader();
    for (int i = 1; i <= 16; ++i)
        head.addColumn(juce::String(i), i, 40, 30);
    setHeaderHeight(0);
    setRowHeight(40);
    getHorizontalScrollBar().setAutoHide(false);
}

juce::Component* NumberedBoxes::refreshComponentForCell(int, int columnId, bool, juce::Component* existing) {
    // Cells are recycled: an existing button is reused and keeps the listener it got when it was
    // created, so a listener is never added twice, while any other component is deleted.
    auto* button = dynamic_cast<juce::TextButton*>(existing);
    if (button == nullptr) {
        delete existing;
        button = new juce::TextButton();
        button->addListener(this);
    }
    button->setButtonText(columnId == kAddColumn ? "+" : columnId == kRemoveColumn ? "-"
                                                                                   : juce::String(columnId));
    button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    if (columnId == kAddColumn) {
        button->setEnabled(canAdd);
    } else if (columnId == kRemoveColumn) {
        button->setEnabled(canRemove);
    } else {
        // All numbered buttons share radio group 1, so toggling one on turns the others off.
        button->setRadioGroupId(1, juce::dontSendNotification);
        button->setClickingTogglesState(true);
        // The hue turns by columnId/5 of a full circle, so column 5 rotates by 1.0 and matches the
        // base green, as do columns 10 and 15; the on colour doubles brightness, capped at 1.
        const auto colour = juce::Colour(0xff008000).withRotatedHue(float(columnId) / 5.0f);
        button->setColour(juce::TextButton::buttonColourId, colour);
        button->setColour(juce::TextButton::buttonOnColourId,
                          colour.withBrightness(juce::jmin(1.0f, colour.getBrightness() * 2.0f)));
    }
    return button;
}

juce::TextButton* NumberedBoxes::buttonOf(int columnId) const {
    return dynamic_cast<juce::TextButton*>(getCellComponent(columnId, 0));
}

void NumberedBoxes::setSelected(int columnId) {
    if (auto* button = buttonOf(columnId))
        button->setToggleState(true, juce::dontSendNotification);
}

void NumberedBoxes::setCanAddColumn(bool value) {
    if (value == canAdd)
        return;
    canAdd = value;
    // If the cell has not been built yet, refreshComponentForCell picks up canAdd when it creates
    // the button.
    if (auto* button = buttonOf(kAddColumn))
        button->setEnabled(canAdd);
}

void NumberedBoxes::setCanRemoveColumn(bool value) {
    if (value == canRemove)
        return;
    canRemove = value;
    if (auto* button = buttonOf(kRemoveColumn))
        button->setEnabled(canRemove);
}

void NumberedBoxes::buttonClicked(juce::Button* button) {
    if (button->getButtonText() == "+")
        listener.addColumn();
    else if (button->getButtonText() == "-")
        listener.removeColumn();
}

void NumberedBoxes::buttonStateChanged(juce::Button* button) {
    const auto text = button->getButtonText();
    // Runs on every interaction-state change, not just clicks, so a selected numbered button may
    // be reported more than once; its text parses back to the column id.
    if (text != "+" && text != "-" && button->getToggleState())
        listener.columnSelected(text.getIntValue());
}

} // namespace headset::workbench
