#pragma once
// What a person sees on the screen, for GUI tests: the items of an open
// popup menu, by their text, and the screen's pixels.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::testinput {

// The item with this text in a popup menu that is open on the desktop;
// nullptr when no open menu shows it.
juce::Component* findOpenMenuItem(const juce::String& text);

// Clicks the item with this text in the popup menu that is open or opening,
// as a person does: the pointer rests on it first (a menu takes no click in
// its first quarter second, so that the press that opened it cannot pick an
// item), then a click that holds the button a moment. False when no open
// menu showed the item. The caller then waits for the item's effect; it
// must not poll the menu meanwhile (looking the menu's items up while it
// handles the click kept it from taking the click).
class RealPointer;
bool clickOpenMenuItem(RealPointer& pointer, const juce::String& text);

// The screen's pixels in area (screen coordinates), as the X server holds
// them; an invalid image without a display.
juce::Image captureScreen(juce::Rectangle<int> area);

} // namespace headset::testinput
