#pragma once
// The about window's content: three lines and a web link, all from the
// language lists as they are when the window opens.
#include <juce_gui_basics/juce_gui_basics.h>

#include "dialogs/WebLink.h"

namespace headset::dialogs {

class AboutContent : public juce::Component {
public:
    static constexpr int width = 300;
    static constexpr int height = 200;

    AboutContent();

    void paint(juce::Graphics& g) override;
    void resized() override;

    const juce::Label& line(int index) const { return lines_[static_cast<size_t>(index)]; }
    WebLink& link() { return link_; }

private:
    std::array<juce::Label, 3> lines_;
    WebLink link_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutContent)
};

} // namespace headset::dialogs
