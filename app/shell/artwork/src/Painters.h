#pragma once
// The painters of the image set, one per picture, grouped by where the
// pictures are shown. Each fills the whole width x height.
#include <juce_graphics/juce_graphics.h>

namespace headset::artwork::painters {

// Windows: splash, tray icon, main background, settings dialog.
void splash(juce::Graphics&, int w, int h);
void trayIcon(juce::Graphics&, int w, int h);
void mainBackground(juce::Graphics&, int w, int h);
void settingsBackground(juce::Graphics&, int w, int h);
void settingsIcon(juce::Graphics&, int w, int h);

// Page buttons of the left panel, three states each.
enum class ButtonState { normal,
                         over,
                         down };
enum class PageIcon { volume,
                      equaliser,
                      surround,
                      microphone };
void pageButton(juce::Graphics&, int w, int h, PageIcon icon, ButtonState state);

// Top bar.
void logo(juce::Graphics&, int w, int h, bool lit);
void settingsButton(juce::Graphics&, int w, int h, bool down);
void helpButton(juce::Graphics&, int w, int h, bool down);

// Toggles.
void presetButton(juce::Graphics&, int w, int h, bool on);
void switchButton(juce::Graphics&, int w, int h, bool on);
void effectButton(juce::Graphics&, int w, int h, bool on);
void engineSwitch(juce::Graphics&, int w, int h, bool on);

// 7.1 page.
void surroundBackdrop(juce::Graphics&, int w, int h);
void surroundStage(juce::Graphics&, int w, int h, bool enabled);
enum class StageSize { small = 1,
                       medium = 2,
                       big = 3 };
void stageSizeButton(juce::Graphics&, int w, int h, StageSize size, bool enabled);

} // namespace headset::artwork::painters
