/*
 * Shows the effect library as two lists with three buttons; selections travel as messages posted
 * to the list itself, which rebuilds the effect list for a chosen category or forwards
 * "category/effect" to the effects page. The buttons ask through Dialogs, change the library on
 * disk, then re-read the lists, keeping the selected category where it still exists. The models
 * hold only the name arrays the list boxes paint and click on.
 */
#include "panels/effect_list.h"

#include "messages/MyMessage.h"

namespace headset::panels {

namespace {

// The texts are UTF-8 source bytes; fromUTF8 keeps them from being read in another encoding.
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// The add-category dialog: a name field; OK closes it only with a name.
class ModalDialogs final : public effect_list::Dialogs {
public:
    juce::String askCategoryName() override {
        // Loops until the user cancels or enters a name that is not blank after trimming; a blank
        // name is told and the window opens again.
        for (;;) {
            juce::AlertWindow window(utf8("添加类别"), {}, juce::MessageBoxIconType::NoIcon);
            window.addTextEditor("name", {});
            window.addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
            window.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
            // Cancel and Escape both return 0.
            if (window.runModalLoop() == 0)
                return {};
            const auto name = window.getTextEditorContents("name").trim();
            if (name.isNotEmpty())
                return name;
            tell(utf8(effect_list::kTitle), utf8(effect_list::kEnterValidCategory));
        }
    }
    bool confirm(const juce::String& title, const juce::String& question) override {
        return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, title, question);
    }
    void tell(const juce::String& title, const juce::String& message) override {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::InfoIcon, title, message);
    }
};

} // namespace

std::unique_ptr<effect_list::Dialogs> effect_list::modalDialogs() {
    return std::make_unique<ModalDialogs>();
}

effect_list::effect_list(juce::MessageListener* page, juce::File folder, std::unique_ptr<Dialogs> d)
    : listener(page), library(std::move(folder)), dialogs(std::move(d)) {
    categories.setRowHeight(30);
    effects.setRowHeight(30);
    categories.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xffdddddd));
    effects.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xffeeeeee));
    addAndMakeVisible(categories);
    addAndMakeVisible(effects);
    // The button texts are the product's own; these say what they do.
    addCategoryButton.setButtonText(utf8("添加类别"));
    deleteCategoryButton.setButtonText(utf8("删除类别"));
    deleteEffectButton.setButtonText(utf8("删除音效"));
    for (auto* button : {&addCategoryButton, &deleteCategoryButton, &deleteEffectButton}) {
        addAndMakeVisible(button);
        button->addListener(this);
    }

    // The first category's effects are requested by a posted message, so they appear once the
    // message loop runs, not by the end of construction.
    categoryModel.names = library.categories();
    categories.updateContent();
    if (!categoryModel.names.isEmpty()) {
        categories.selectRow(0, true, true);
        MyMessage::post(this, MyMessage::Code::CategoryChosen, categoryModel.names[0]);
    }
}

effect_list::~effect_list() {
    categories.setModel(nullptr);
    effects.setModel(nullptr);
}

void effect_list::NamesModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) {
    if (selected)
        g.fillAll(juce::Colour(0xff9ab8d8));
    g.setColour(juce::Colours::black);
    g.drawText(names[row], 6, 0, width - 12, height, juce::Justification::centredLeft, true);
}

void effect_list::NamesModel::listBoxItemClicked(int row, const juce::MouseEvent&) {
    // Rows outside the names, such as -1, are ignored.
    if (row < 0 || row >= names.size())
        return;
    if (isCategories)
        MyMessage::post(&owner, MyMessage::Code::CategoryChosen, names[row]);
    else
        MyMessage::post(&owner, MyMessage::Code::EffectClicked);
}

juce::String effect_list::selectedCategory() const {
    // With no row selected getSelectedRow gives -1, and StringArray returns an empty string for
    // it, which the callers treat as nothing selected.
    return categoryModel.names[categories.getSelectedRow()];
}

juce::String effect_list::selectedEffect() const {
    return effectModel.names[effects.getSelectedRow()];
}

void effect_list::showEffects(const juce::String& category) {
    effectModel.names = library.effects(category);
    // Clearing the selection keeps an old row index from pointing at a different effect in the new
    // list.
    effects.deselectAllRows();
    effects.updateContent();
    effects.repaint();
}

void effect_list::refresh() {
    const auto keep = selectedCategory();
    categoryModel.names = library.categories();
    categories.updateContent();
    // A category that vanished gives indexOf -1, which jmax turns into row 0: with categories a
    // and b, b selected and then deleted, the selection moves to a.
    const int row = juce::jmax(0, categoryModel.names.indexOf(keep));
    if (categoryModel.names.isEmpty()) {
        categories.deselectAllRows();
        showEffects({});
    } else {
        // Selecting a row posts no CategoryChosen, so the effects are shown directly.
        categories.selectRow(row, true, true);
        showEffects(categoryModel.names[row]);
    }
}

void effect_list::handleMessage(const juce::Message& message) {
    const auto* m = dynamic_cast<const MyMessage*>(&message);
    if (m == nullptr)
        return;
    if (m->code == MyMessage::Code::CategoryChosen) {
        showEffects(m->text);
    } else if (m->code == MyMessage::Code::EffectClicked) {
        // Both must be selected; category rain and effect storm are sent as "rain/storm".
        const auto category = selectedCategory(), effect = selectedEffect();
        if (category.isNotEmpty() && effect.isNotEmpty())
            MyMessage::post(listener, MyMessage::Code::EffectChosen, category + "/" + effect);
    }
}

void effect_list::buttonClicked(juce::Button* button) {
    if (button == &addCategoryButton) {
        // refresh runs even after a cancel or a refused name, re-reading the library either way.
        const auto name = dialogs->askCategoryName();
        if (name.isNotEmpty())
            library.createCategory(name);
        refresh();
    } else if (button == &deleteEffectButton) {
        const auto category = selectedCategory(), effect = selectedEffect();
        if (effect.isEmpty()) {
            dialogs->tell(utf8(kTitle), utf8(kChooseEffectFirst));
        } else if (dialogs->confirm(utf8(kTitle), utf8(kConfirmDeleteEffect))) {
            library.deleteEffect(category, effect);
            // Only the effect list is rebuilt; the categories and their selection stay.
            showEffects(category);
        }
    } else if (button == &deleteCategoryButton) {
        if (dialogs->confirm(utf8(kTitle), utf8(kConfirmDeleteCategory))) {
            // With no category selected the empty name is refused, so nothing is deleted although
            // the user was asked.
            library.deleteCategory(selectedCategory());
            refresh();
        }
    }
}

void effect_list::resized() {
    auto r = getLocalBounds();
    auto buttons = r.removeFromBottom(30);
    // The buttons split the bottom 30 pixels in thirds, the last taking the remainder (width 301
    // gives 100, 100 and 101); the lists share the rest in halves.
    const int third = buttons.getWidth() / 3;
    addCategoryButton.setBounds(buttons.removeFromLeft(third));
    deleteCategoryButton.setBounds(buttons.removeFromLeft(third));
    deleteEffectButton.setBounds(buttons);
    categories.setBounds(r.removeFromLeft(r.getWidth() / 2));
    effects.setBounds(r);
}

} // namespace headset::panels
