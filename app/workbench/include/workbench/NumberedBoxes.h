#pragma once
// A one-row table of buttons: one per bus (column id = bus index + 1), then
// "+" (column 128) and "-" (column 129). Bus buttons form a radio group and
// tell their listener which one was switched on; "+" and "-" ask for a bus
// to be added or removed and are enabled by the can-add / can-remove flags.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::workbench {

class NumberedBoxes final : public juce::TableListBox, private juce::TableListBoxModel, private juce::Button::Listener {
public:
    static constexpr int kAddColumn = 128;
    static constexpr int kRemoveColumn = 129;

    struct Listener {
        virtual ~Listener() = default;
        virtual void addColumn() = 0;
        virtual void removeColumn() = 0;
        virtual void columnSelected(int columnId) = 0;
    };

    explicit NumberedBoxes(Listener& listener);

    void setSelected(int columnId); // switches that bus button on, without notification
    void setCanAddColumn(bool canAdd);
    void setCanRemoveColumn(bool canRemove);
    bool canAddColumn() const { return canAdd; }
    bool canRemoveColumn() const { return canRemove; }
    juce::TextButton* buttonOf(int columnId) const;

private:
    int getNumRows() override { return 1; }
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    void paintRowBackground(juce::Graphics& g, int, int, int, bool) override { g.fillAll(juce::Colour(0xff808080)); }
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

    Listener& listener;
    bool canAdd = false, canRemove = false;
};

} // namespace headset::workbench
