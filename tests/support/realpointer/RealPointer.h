#pragma once
// Pointer and keyboard input through the X server (XTest), for tests that
// drive components the way a person does. Coordinates are screen pixels;
// components on a bare Xvfb (no window manager) sit exactly where they are
// put. Each call hands its events to the server, in order; the caller then
// runs the JUCE message loop until it sees their effect.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::testinput {

class RealPointer {
public:
    RealPointer();
    ~RealPointer();
    RealPointer(const RealPointer&) = delete;
    RealPointer& operator=(const RealPointer&) = delete;

    bool isAvailable() const { return display_ != nullptr; }

    void moveTo(juce::Point<int> screen);
    // Button press and release at screen (1 left, 2 middle, 3 right).
    void click(juce::Point<int> screen, int button = 1);
    // A left click that holds the button down for hold while the message
    // loop runs, as a person's click does.
    void slowClick(juce::Point<int> screen, std::chrono::milliseconds hold = std::chrono::milliseconds(100));
    // Press, move in steps to to, release.
    void drag(juce::Point<int> from, juce::Point<int> to, int steps = 10);
    // A key by its X keysym name ("Return", "a", "F4"), with optional
    // modifier keysym names held ("Alt_L", "Control_L").
    void pressKey(const char* keysymName, std::initializer_list<const char*> modifiers = {});

    // What a window manager sends on Alt+F4 or a click on a title bar's
    // close box: WM_DELETE_WINDOW to the component's top-level window.
    void requestClose(juce::Component& component);

    // The centre of component in screen pixels.
    static juce::Point<int> centreOf(const juce::Component& component);

    // Waits (by running the message loop) until component is on screen with
    // its native window mapped.
    static bool waitUntilShowing(juce::Component& component);

private:
    void button(int number, bool down);
    void settle();

    void* display_ = nullptr;
};

} // namespace headset::testinput
