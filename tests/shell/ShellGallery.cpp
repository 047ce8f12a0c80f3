// A window that shows the shell's look as a person sees it: every language
// text in both languages, a slider in the main look, the toggle family and
// every image file at its size, for screenshots under Xvfb.
//
//   shell_gallery APP_FOLDER [HOLD_MS]
//
// APP_FOLDER holds setting/ and imgs/ (the build folder); the window stays
// up HOLD_MS milliseconds (default 4000), then the program ends.
#include "artwork/ImageSet.h"
#include "platform/DataFolder.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"
#include "shell/LookSetup.h"
#include "toggles/EQToggle.h"
#include "toggles/EngineToggle.h"
#include "toggles/MicToggle.h"
#include "toggles/MyToggle.h"

using namespace headset;

namespace {

// Shows every non-empty text of both language tables as numbered white labels, plus a vertical
// slider and six toggles, and paints every image file directly.
class Gallery : public juce::Component {
public:
    Gallery() {
        // Chinese first, then English. Each label starts with its table index so a screenshot can
        // be matched to the table.
        for (int language : {shell::LanguageTables::chinese, shell::LanguageTables::english}) {
            const auto& texts = language == shell::LanguageTables::english ? shell::languageTables().englishTexts()
                                                                           : shell::languageTables().chineseTexts();
            for (int i = 0; i < texts.size(); ++i) {
                // Empty entries get no label, so a label's position in labels need not equal its
                // table index.
                if (texts[i].isEmpty()) continue;
                auto* label = labels.add(new juce::Label({}, juce::String(i) + " " + texts[i]));
                label->setColour(juce::Label::textColourId, juce::Colours::white);
                addAndMakeVisible(label);
            }
        }
        slider.setSliderStyle(juce::Slider::LinearVertical);
        slider.setTextBoxStyle(juce::Slider::TextBoxAbove, false, 30, 20);
        slider.setRange(-10.0, 10.0, 1.0);
        slider.setValue(3.0);
        // Blue thumb and track on grey, the same thumb colour the look test paints with.
        slider.setColour(juce::Slider::backgroundColourId, juce::Colour(0xFF808080));
        slider.setColour(juce::Slider::trackColourId, juce::Colour(0xFF0066FF));
        slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xFF0066FF));
        addAndMakeVisible(slider);

        // On and off states of the same toggle kind sit side by side. Their texts come from
        // whichever language table is active.
        eqOn.setButtonText(shell::languageString(shell::TextId::PresetGame));
        eqOn.setToggleState(true, juce::dontSendNotification);
        eqOff.setButtonText(shell::languageString(shell::TextId::PresetPro));
        myOn.setButtonText(shell::languageString(shell::TextId::MicrophoneMonitor));
        myOn.setToggleState(true, juce::dontSendNotification);
        micOn.setButtonText(shell::languageString(shell::TextId::VoiceMonster));
        micOn.setToggleState(true, juce::dontSendNotification);
        micOff.setButtonText(shell::languageString(shell::TextId::PlainVoice));
        engine.setButtonText(juce::String::fromUTF8("Engine 引擎"));
        for (auto* t : std::initializer_list<juce::Component*>{&eqOn, &eqOff, &myOn, &micOn, &micOff, &engine})
            addAndMakeVisible(t);
        setSize(1260, 780);
    }

    void paint(juce::Graphics& g) override {
        g.fillAll(juce::Colour(0xFF26282B));
        // Images flow left to right from x 740, right of the label columns. One wraps to a new row
        // when it would pass 10 px from the right edge, and each row is as tall as its tallest
        // image.
        int x = 740, y = 10, rowHeight = 0;
        for (const auto& file : artwork::imageFiles()) {
            // Each image is loaded from disk on every paint.
            const auto image = shell::loadDataImage(file.path);
            // Images wider than 300 px are drawn at a third of their size in both directions, e.g.
            // 900×600 becomes 300×200.
            const int w = file.width > 300 ? file.width / 3 : file.width;
            const int h = file.width > 300 ? file.height / 3 : file.height;
            if (x + w > getWidth() - 10) {
                x = 740;
                y += rowHeight + 8;
                rowHeight = 0;
            }
            g.setColour(juce::Colours::black);
            // A one-pixel black frame just outside the image shows its bounds even where it is
            // transparent.
            g.drawRect(x - 1, y - 1, w + 2, h + 2);
            g.drawImage(image, juce::Rectangle<int>(x, y, w, h).toFloat());
            x += w + 8;
            rowHeight = std::max(rowHeight, h);
        }
    }

    void resized() override {
        for (int i = 0; i < labels.size(); ++i) {
            // Columns are 26 rows of 22 px, each 180 px wide. For example, label 30 lands in
            // column 1, row 4, at (190, 98).
            const int column = i / 26;
            labels[i]->setBounds(10 + column * 180, 10 + (i % 26) * 22, 180, 22);
        }
        // Controls start at y 600, below the label columns, whose 26 rows end at 10 + 26×22 = 582.
        slider.setBounds(20, 600, 30, 170);
        eqOn.setBounds(70, 610, 80, 36);
        eqOff.setBounds(160, 610, 80, 36);
        myOn.setBounds(250, 615, 150, 26);
        micOn.setBounds(70, 660, 111, 61);
        micOff.setBounds(190, 660, 111, 61);
        engine.setBounds(320, 670, 193, 40);
    }

private:
    juce::OwnedArray<juce::Label> labels;
    juce::Slider slider;
    toggles::EQToggle eqOn, eqOff;
    toggles::MyToggle myOn;
    toggles::MicToggle micOn, micOff;
    toggles::EngineToggle engine;
};

} // namespace

int main(int argc, char** argv) {
    // Without an app folder, prints usage and exits with 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: shell_gallery APP_FOLDER [HOLD_MS]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    // The per-user half points at a folder that is not expected to exist.
    platform::DataFolder::setApplication(platform::DataFolder(argv[1], "/nonexistent/user-overlay"));
    // The tables must be loaded before Gallery's constructor reads them.
    shell::loadLanguageTables();

    shell::MainLook look;
    // Colours and the interface typeface go onto the look before the window is built, so its first
    // paint uses them.
    shell::applyColourSettings(look);
    shell::installInterfaceTypeface(look);

    Gallery gallery;
    gallery.setLookAndFeel(&look);
    gallery.setTopLeftPosition(10, 10);
    gallery.addToDesktop(0);
    gallery.setVisible(true);
    // The hold time comes from atoi, so non-numeric text gives 0 ms; without the argument it is
    // 4000 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(argc > 2 ? std::atoi(argv[2]) : 4000);
    // The window drops its look pointer before both are destroyed at the end of main.
    gallery.setLookAndFeel(nullptr);
    return 0;
}
