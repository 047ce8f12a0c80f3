/*
 * Editor that logs each value change and gesture of the processor's parameters as text lines in a
 * list. Parameter callbacks format an entry and queue it under a lock, then trigger an async
 * update. The update runs on the message thread, trims old lines, moves the queue into the log and
 * scrolls to the newest line.
 */
#include "workbench/PluginDebugWindow.h"

namespace headset::workbench {

namespace {

juce::String quoted(const juce::String& text) {
    juce::String result = text;
    if (!result.startsWithChar('"'))
        result = "\"" + result;
    // An empty text and a lone quote both end up as "" because the length check adds the closing
    // quote.
    if (!result.endsWithChar('"') || result.length() == 1)
        result += "\"";
    return result;
}

} // namespace

PluginDebugWindow::PluginDebugWindow(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p), processor(p) {
    setSize(500, 200);
    addAndMakeVisible(list);
    for (auto* parameter : processor.getParameters())
        parameter->addListener(this);
    log.add("Parameter debug log started");
}

PluginDebugWindow::~PluginDebugWindow() {
    // Drops a queued update and detaches from each parameter so no further entries are queued for
    // this window.
    cancelPendingUpdate();
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
}

void PluginDebugWindow::resized() {
    list.setBounds(getLocalBounds());
}

void PluginDebugWindow::addEntry(int index, const juce::String& action, const juce::String& valueText) {
    juce::String name;
    // The Array lookup gives null for an unknown index, which leaves the name empty.
    if (auto* parameter = processor.getParameters()[index])
        name = parameter->getName(30);
    const auto entry = action + " " + quoted(name) + " [" + juce::String(index) + "]: " + valueText;
    {
        const juce::ScopedLock lock(pendingLock);
        pending.add(entry);
    }
    triggerAsyncUpdate();
}

void PluginDebugWindow::parameterValueChanged(int index, float value) {
    juce::String text;
    if (auto* parameter = processor.getParameters()[index])
        text = parameter->getCurrentValueAsText();
    addEntry(index, "parameter change", quoted(text) + " (" + juce::String(value, 4) + ")");
}

void PluginDebugWindow::parameterGestureChanged(int index, bool starting) {
    addEntry(index, "gesture", starting ? "start" : "end");
}

void PluginDebugWindow::handleAsyncUpdate() {
    // Once the log passes kTrimAbove lines, the oldest are dropped to leave kTrimTo, and only then
    // is the pending batch appended on top.
    if (log.size() > kTrimAbove)
        log.removeRange(0, log.size() - kTrimTo);
    {
        const juce::ScopedLock lock(pendingLock);
        log.addArray(pending);
        pending.clear();
    }
    list.updateContent();
    list.scrollToEnsureRowIsOnscreen(log.size() - 1);
}

void PluginDebugWindow::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool) {
    if (row < 0 || row >= log.size())
        return;
    g.setColour(getLookAndFeel().findColour(juce::TextEditor::textColourId));
    g.drawText(log[row], 0, 0, width, height, juce::Justification::centredLeft, true);
}

} // namespace headset::workbench
