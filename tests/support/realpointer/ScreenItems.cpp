/*
 * Finds items of open JUCE popup menus through their accessibility handlers, clicks them with a
 * RealPointer, and copies screen pixels from the X root window into a juce::Image. The lookup
 * checks each top-level desktop component that has the popupMenu role and is showing. It then
 * searches that window's subtree for a menuItem whose title matches exactly. A click polls the
 * message loop for the item, waits for it to show, rests the pointer on it and then uses
 * slowClick.
 */
#include "ScreenItems.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "MessageLoop.h"
#include "RealPointer.h"

namespace headset::testinput {
namespace {

// Depth-first, pre-order: a child is tested before its descendants, and the first match in child
// order wins.
juce::Component* findItemIn(juce::Component& parent, const juce::String& text) {
    for (auto* child : parent.getChildren()) {
        if (auto* handler = child->getAccessibilityHandler();
            handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
            return child;
        if (auto* found = findItemIn(*child, text)) return found;
    }
    return nullptr;
}

bool isMenuWindow(juce::Component& window) {
    auto* handler = window.getAccessibilityHandler();
    return handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu && window.isShowing();
}

} // namespace

juce::Component* findOpenMenuItem(const juce::String& text) {
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        auto* window = desktop.getComponent(i);
        if (window == nullptr || !isMenuWindow(*window)) continue;
        if (auto* item = findItemIn(*window, text)) return item;
    }
    return nullptr;
}

bool clickOpenMenuItem(RealPointer& pointer, const juce::String& text) {
    juce::Component* item = nullptr;
    // The assignment inside the lambda keeps the found item for the lines below. pumpUntil runs
    // the message loop, so a menu still opening can appear within the 5 s.
    if (!testloop::pumpUntil([&] { return (item = findOpenMenuItem(text)) != nullptr; }, std::chrono::seconds(5)))
        return false;
    if (!RealPointer::waitUntilShowing(*item)) return false;
    const auto at = RealPointer::centreOf(*item);
    pointer.moveTo(at);
    // The 400 ms rest is longer than the quarter second in which the menu takes no click.
    testloop::pumpFor(std::chrono::milliseconds(400));
    pointer.slowClick(at);
    return true;
}

juce::Image captureScreen(juce::Rectangle<int> area) {
    // A display connection of its own, independent of any RealPointer.
    Display* display = XOpenDisplay(nullptr);
    // An empty area or no display yields a default, invalid juce::Image.
    if (display == nullptr || area.isEmpty()) {
        if (display != nullptr) XCloseDisplay(display);
        return {};
    }
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.getX(), area.getY(),
                             static_cast<unsigned>(area.getWidth()), static_cast<unsigned>(area.getHeight()), AllPlanes,
                             ZPixmap);
    juce::Image image;
    if (shot != nullptr) {
        image = juce::Image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y) {
            for (int x = 0; x < area.getWidth(); ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                // Each channel is masked and shifted right by 16, 8 and 0 bits: with a red mask of
                // 0xFF0000, pixel 0x336699 becomes (0x33, 0x66, 0x99).
                image.setPixelAt(x, y,
                                 juce::Colour(static_cast<juce::uint8>((pixel & shot->red_mask) >> 16),
                                              static_cast<juce::uint8>((pixel & shot->green_mask) >> 8),
                                              static_cast<juce::uint8>(pixel & shot->blue_mask)));
            }
        }
        XDestroyImage(shot);
    }
    // The display is closed on both the success and the failed-capture path.
    XCloseDisplay(display);
    return image;
}

} // namespace headset::testinput
