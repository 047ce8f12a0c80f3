/*
 * Editor that lists a processor's programs in a property panel, one 25-pixel row per program, with
 * blank names shown as "Unnamed"; each row listens to the processor for its lifetime.
 */
#include "workbench/ProgramAudioProcessorEditor.h"

namespace headset::workbench {

ProgramAudioProcessorEditor::PropertyComp::PropertyComp(const juce::String& name, juce::AudioProcessor& p)
    : juce::PropertyComponent(name, 25), owner(p) {
    owner.addListener(this);
}

ProgramAudioProcessorEditor::PropertyComp::~PropertyComp() {
    owner.removeListener(this);
}

ProgramAudioProcessorEditor::ProgramAudioProcessorEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) {
    setOpaque(true);
    addAndMakeVisible(panel);
    juce::Array<juce::PropertyComponent*> rows;
    for (int i = 0; i < p.getNumPrograms(); ++i) {
        auto name = p.getProgramName(i).trim();
        if (name.isEmpty())
            name = "Unnamed";
        rows.add(new PropertyComp(name, p));
    }
    panel.addProperties(rows);
    // Height is clamped to 25..400: no programs gives 25, and 30 programs gives 750, clamped to
    // 400.
    setSize(400, juce::jlimit(25, 400, 25 * rows.size()));
}

void ProgramAudioProcessorEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(0xff808080));
}

void ProgramAudioProcessorEditor::resized() {
    panel.setBounds(getLocalBounds());
}

} // namespace headset::workbench
