#pragma once
// The effect library in two lists: categories, and the effects of the
// selected category. Choosing an effect sends its name ("category/effect")
// as MyMessage EffectChosen to the listener given at construction (the effects
// page). Three buttons add a category, delete a category and delete an
// effect, each confirmed by the user.
//
// Inside, the list talks to itself by messages: CategoryChosen with a category
// rebuilds the effect list for it; EffectClicked sends the selected effect on.
// Construction reads the library and, when there is a category, selects the
// first one (CategoryChosen).
#include "panels/EffectLibraryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace headset::panels {

class effect_list final : public juce::Component, public juce::Button::Listener, public juce::MessageListener {
public:
    // The questions the buttons ask; tests answer them without windows.
    struct Dialogs {
        virtual ~Dialogs() = default;
        // A new category's name, empty when cancelled.
        virtual juce::String askCategoryName() = 0;
        // OK / Cancel on a question; true for OK.
        virtual bool confirm(const juce::String& title, const juce::String& question) = 0;
        virtual void tell(const juce::String& title, const juce::String& message) = 0;
    };
    // Modal JUCE windows.
    static std::unique_ptr<Dialogs> modalDialogs();

    static constexpr const char* kTitle = "提示";
    static constexpr const char* kChooseEffectFirst = "请先选择一个音效!";
    static constexpr const char* kConfirmDeleteEffect = "确定删除音效吗?";
    static constexpr const char* kConfirmDeleteCategory = "确定删除此分类吗?";
    static constexpr const char* kEnterValidCategory = "请输入有效的类别名称!";

    effect_list(juce::MessageListener* effectsPage, juce::File effectFolder,
                std::unique_ptr<Dialogs> dialogs = modalDialogs());
    ~effect_list() override;

    void handleMessage(const juce::Message& message) override;
    void buttonClicked(juce::Button* button) override;
    void resized() override;

    juce::ListBox& categoryList() { return categories; }
    juce::ListBox& effectList() { return effects; }
    juce::TextButton addCategoryButton, deleteCategoryButton, deleteEffectButton;

    const juce::StringArray& categoryNames() const { return categoryModel.names; }
    const juce::StringArray& effectNames() const { return effectModel.names; }
    // Re-reads both lists from the disk.
    void refresh();

private:
    struct NamesModel final : juce::ListBoxModel {
        NamesModel(effect_list& owner, bool isCategories) : owner(owner), isCategories(isCategories) {}
        int getNumRows() override { return names.size(); }
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked(int row, const juce::MouseEvent&) override;
        effect_list& owner;
        const bool isCategories;
        juce::StringArray names;
    };

    juce::String selectedCategory() const;
    juce::String selectedEffect() const;
    void showEffects(const juce::String& category);

    juce::MessageListener* const listener;
    EffectLibraryFolder library;
    std::unique_ptr<Dialogs> dialogs;
    NamesModel categoryModel{*this, true}, effectModel{*this, false};
    juce::ListBox categories{"categories", &categoryModel}, effects{"effects", &effectModel};
};

} // namespace headset::panels
