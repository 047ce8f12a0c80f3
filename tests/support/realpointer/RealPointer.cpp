/*
 * Injects pointer, button and key events into the X server through XTest. It uses a display
 * connection opened at construction and closed at destruction. Each public action queues its
 * events, then settle() waits in XSync until the server has them, so events arrive in call order.
 * Clicks and drags are built from moveTo and the private button(). The public actions do nothing
 * without a display. slowClick runs the JUCE message loop while the button is down, and
 * waitUntilShowing polls the message loop until the component has a mapped peer with a width.
 */
#include "RealPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "MessageLoop.h"

namespace headset::testinput {
namespace {

// display_ is held as void* so the header needs no Xlib; this restores its type.
Display* asDisplay(void* d) { return static_cast<Display*>(d); }

} // namespace

RealPointer::RealPointer() : display_(XOpenDisplay(nullptr)) {}

RealPointer::~RealPointer() {
    if (display_ != nullptr) XCloseDisplay(asDisplay(display_));
}

void RealPointer::settle() {
    // The server has the events, in order, once XSync returns; JUCE reads
    // them when the caller runs the message loop until it sees their effect.
    XSync(asDisplay(display_), False);
}

void RealPointer::moveTo(juce::Point<int> screen) {
    if (display_ == nullptr) return;
    // Screen -1 means the screen the pointer is on; CurrentTime sends the event without delay.
    XTestFakeMotionEvent(asDisplay(display_), -1, screen.x, screen.y, CurrentTime);
    settle();
}

void RealPointer::button(int number, bool down) {
    XTestFakeButtonEvent(asDisplay(display_), static_cast<unsigned>(number), down ? True : False, CurrentTime);
    settle();
}

void RealPointer::click(juce::Point<int> screen, int number) {
    if (display_ == nullptr) return;
    moveTo(screen);
    button(number, true);
    button(number, false);
}

void RealPointer::slowClick(juce::Point<int> screen, std::chrono::milliseconds hold) {
    if (display_ == nullptr) return;
    moveTo(screen);
    button(1, true);
    testloop::pumpFor(hold);
    button(1, false);
}

void RealPointer::drag(juce::Point<int> from, juce::Point<int> to, int steps) {
    if (display_ == nullptr) return;
    moveTo(from);
    button(1, true);
    // Integer steps from (0,0) to (100,50) with 10 steps visit (10,5), (20,10) … (100,50); the
    // last step lands exactly on `to`. With steps <= 0 the press and release both happen at
    // `from`.
    for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
    button(1, false);
}

void RealPointer::pressKey(const char* keysymName, std::initializer_list<const char*> modifiers) {
    if (display_ == nullptr) return;
    auto* d = asDisplay(display_);
    auto code = [d](const char* name) { return XKeysymToKeycode(d, XStringToKeysym(name)); };
    // Modifiers go down in the given order before the key and are released after it, so the key
    // press sees all of them held.
    for (const char* m : modifiers) XTestFakeKeyEvent(d, code(m), True, CurrentTime);
    XTestFakeKeyEvent(d, code(keysymName), True, CurrentTime);
    XTestFakeKeyEvent(d, code(keysymName), False, CurrentTime);
    for (const char* m : modifiers) XTestFakeKeyEvent(d, code(m), False, CurrentTime);
    settle();
}

void RealPointer::requestClose(juce::Component& component) {
    auto* peer = component.getPeer();
    if (display_ == nullptr || peer == nullptr) return;
    auto* d = asDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The native handle of a JUCE peer on X11 is the X Window id.
    event.xclient.window = reinterpret_cast<Window>(peer->getNativeHandle());
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // A WM_PROTOCOLS client message in 32-bit format whose first word is the WM_DELETE_WINDOW
    // atom, the form a window manager sends.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent straight to the window with an empty event mask, so it reaches the client that owns the
    // window.
    XSendEvent(d, event.xclient.window, False, NoEventMask, &event);
    settle();
}

juce::Point<int> RealPointer::centreOf(const juce::Component& component) {
    return component.localPointToGlobal(component.getLocalBounds().getCentre());
}

bool RealPointer::waitUntilShowing(juce::Component& component) {
    return testloop::pumpUntil(
        [&component] {
            auto* peer = component.getPeer();
            // A width above zero waits for the peer to have real bounds, not just for isShowing().
            return component.isShowing() && peer != nullptr && peer->getBounds().getWidth() > 0;
        },
        std::chrono::seconds(5));
}

} // namespace headset::testinput
