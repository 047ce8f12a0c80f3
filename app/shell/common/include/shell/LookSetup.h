#pragma once
// What start-up does to the looks before any window exists: the colours of
// the main look and of JUCE's default look (used by the dialogs and the tray
// menu), and the interface typeface for both.
#include "shell/MainLook.h"

namespace headset::shell {

// Window, widget and menu backgrounds, combo boxes, popup menus and text
// buttons of look in 0xFF26282B; white tooltips with grey text on the
// default look.
void applyColourSettings(MainLook& look);

// Makes the interface typeface (Chinese and Latin glyphs) the default sans
// serif face of look and of JUCE's default look, which resolves the fonts of
// every component. False when no such face could be loaded; texts then use
// JUCE's own default face.
bool installInterfaceTypeface(juce::LookAndFeel& look);

} // namespace headset::shell
