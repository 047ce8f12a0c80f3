#pragma once
// A horizontal level bar: a linear level 0..1 drawn as the filled part of
// the bar. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::vst {

class LevelBar : public juce::Component {
public:
    // Repaints only when the level changed.
    void setLevel(double level);
    double level() const { return shown; }

    void paint(juce::Graphics& g) override;

private:
    double shown = 0.0;
};

} // namespace headset::vst
