// The de-noise editors: texts, ranges, layout, start values and the
// parameters their sliders write.
#include "StandInComponent.h"

#include "wrappers/DenoisePlugin.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using components::ComponentSlot;
using wrappers::DenoiseEditor;
using wrappers_test::makeHolder;

// Casts the editor the forwarder creates to DenoiseEditor and takes ownership of it; if the
// forwarder builds another editor type, the dynamic_cast gives null and the callers' ASSERT_NE
// stops the test.
std::unique_ptr<DenoiseEditor> editorOf(wrappers::ComponentForwarder& p) {
    return std::unique_ptr<DenoiseEditor>(dynamic_cast<DenoiseEditor*>(p.createEditor()));
}

class DenoiseEditors : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> log;
};

// Pins the B editor's 250x130 window: two rows of label plus slider at y=10 and y=50, and the hint
// line at y=90. Both sliders run 0..100 in steps of 1 with a read-only 40x30 text box on the
// right.
TEST_F(DenoiseEditors, TextsRangesAndLayout) {
    auto holder = makeHolder(log);
    wrappers::DenoisePluginB processor(*holder);
    auto editor = editorOf(processor);
    ASSERT_NE(editor, nullptr);
    // editorOf only proves the base type, so this checks that the B plug-in builds the B-specific
    // editor class.
    EXPECT_NE(dynamic_cast<wrappers::DenoiseEditorB*>(editor.get()), nullptr);

    EXPECT_EQ(editor->getThresholdLabel().getText(), juce::String::fromUTF8("阈值:"));
    EXPECT_EQ(editor->getStrengthLabel().getText(), juce::String::fromUTF8("强度:"));
    EXPECT_EQ(editor->getHintLabel().getText(),
              juce::String::fromUTF8("(数值越大,降噪效果越好,但是音质损失也越大)"));

    EXPECT_EQ(editor->getWidth(), 250);
    EXPECT_EQ(editor->getHeight(), 130);
    EXPECT_EQ(editor->getThresholdLabel().getBounds(), juce::Rectangle<int>(10, 10, 40, 30));
    EXPECT_EQ(editor->getStrengthLabel().getBounds(), juce::Rectangle<int>(10, 50, 40, 30));
    EXPECT_EQ(editor->getThresholdSlider().getBounds(), juce::Rectangle<int>(50, 10, 180, 30));
    EXPECT_EQ(editor->getStrengthSlider().getBounds(), juce::Rectangle<int>(50, 50, 180, 30));
    EXPECT_EQ(editor->getHintLabel().getBounds(), juce::Rectangle<int>(10, 90, 230, 20));

    // Both sliders are held to the same expectations, so a change to one slider's setup must be
    // made to the other as well.
    for (auto* slider : {&editor->getThresholdSlider(), &editor->getStrengthSlider()}) {
        EXPECT_EQ(slider->getMinimum(), 0.0);
        EXPECT_EQ(slider->getMaximum(), 100.0);
        EXPECT_EQ(slider->getInterval(), 1.0);
        EXPECT_EQ(slider->getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_FALSE(slider->isTextBoxEditable());
        EXPECT_EQ(slider->getTextBoxWidth(), 40);
        EXPECT_EQ(slider->getTextBoxHeight(), 30);
    }
    // Painting the background must not fail.
    EXPECT_TRUE(editor->createComponentSnapshot(editor->getLocalBounds()).isValid());
}

// For each of the four denoise plug-ins, parameters 6 and 7 of its slot are preset to 0.3 and 0.7.
// The sliders show them times 100 (30 and 70). Moving a slider writes value/100 back only to its
// own parameter on its own slot: threshold 25 becomes 0.25 in parameter 6, while parameter 7 stays
// 0.7.
TEST_F(DenoiseEditors, SlidersStartFromTheComponentAndWriteParameters6And7) {
    struct Case {
        ComponentSlot slot;
        std::function<std::unique_ptr<wrappers::ComponentForwarder>(components::ComponentPlugins&)> make;
    };
    const Case cases[] = {
        {ComponentSlot::denoise1, [](auto& h) { return std::make_unique<wrappers::DenoisePluginA>(h); }},
        {ComponentSlot::denoise2, [](auto& h) { return std::make_unique<wrappers::DenoisePluginB>(h); }},
        {ComponentSlot::denoise3, [](auto& h) { return std::make_unique<wrappers::DenoisePluginC>(h); }},
        {ComponentSlot::denoise4, [](auto& h) { return std::make_unique<wrappers::DenoisePluginD>(h); }},
    };
    for (const auto& c : cases) {
        // Tags each failure with the slot index, so a failure names which of the four wrappers
        // broke.
        SCOPED_TRACE(int(components::indexOf(c.slot)));
        auto holder = makeHolder(log);
        // The parameters are set before the processor and editor exist, so the sliders' start
        // values can only come from the component's current parameters.
        holder->setParameter(c.slot, 6, 0.3f);
        holder->setParameter(c.slot, 7, 0.7f);
        auto processor = c.make(*holder);
        auto editor = editorOf(*processor);
        ASSERT_NE(editor, nullptr);
        EXPECT_DOUBLE_EQ(editor->getThresholdSlider().getValue(), 30.0);
        EXPECT_DOUBLE_EQ(editor->getStrengthSlider().getValue(), 70.0);
        // Setting the start values wrote nothing back.
        EXPECT_FLOAT_EQ(*holder->getParameter(c.slot, 6), 0.3f);

        // sendNotificationSync runs the slider's listener before setValue returns, so the written
        // parameter can be checked on the next line.
        editor->getThresholdSlider().setValue(25.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(*holder->getParameter(c.slot, 6), 0.25f);
        EXPECT_FLOAT_EQ(*holder->getParameter(c.slot, 7), 0.7f);
        editor->getStrengthSlider().setValue(90.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(*holder->getParameter(c.slot, 7), 0.9f);
        EXPECT_FLOAT_EQ(*holder->getParameter(c.slot, 6), 0.25f);

        for (auto other : components::kAllComponentSlots) {
            if (other != c.slot) {
                EXPECT_FLOAT_EQ(*holder->getParameter(other, 6), 0.5f);
            }
        }
    }
}

// Covers two fallbacks: an empty denoise1 slot, and a component with only seven parameters. In
// both cases the affected slider starts at its maximum of 100, and moving it must neither fail nor
// create anything.
TEST_F(DenoiseEditors, MissingComponentOrParametersShowsHundredAndWritesNothing) {
    {
        auto holder = makeHolder(log, {ComponentSlot::denoise1});
        wrappers::DenoisePluginA processor(*holder);
        auto editor = editorOf(processor);
        EXPECT_DOUBLE_EQ(editor->getThresholdSlider().getValue(), 100.0);
        EXPECT_DOUBLE_EQ(editor->getStrengthSlider().getValue(), 100.0);
        editor->getThresholdSlider().setValue(10.0, juce::sendNotificationSync); // no crash, nothing to write
    }
    {
        auto holder = makeHolder(log, {}, 7); // entries 0..6: no strength parameter
        wrappers::DenoisePluginA processor(*holder);
        auto editor = editorOf(processor);
        EXPECT_DOUBLE_EQ(editor->getStrengthSlider().getValue(), 100.0);
        editor->getStrengthSlider().setValue(10.0, juce::sendNotificationSync);
        // getParameter reports the absent index 7 as empty, so the slider's write added no
        // parameter.
        EXPECT_FALSE(holder->getParameter(ComponentSlot::denoise1, 7).has_value());
    }
}

// Two separate D wrappers resolve to the same component pointer. An editor opened on one node
// therefore moves the parameter the other wrapper reads: 60 on the slider becomes 0.6 in parameter
// 6.
TEST_F(DenoiseEditors, EditorOfADNodeDrivesTheMicrophoneDenoiser) {
    auto holder = makeHolder(log);
    wrappers::DenoisePluginD node(*holder);
    wrappers::DenoisePluginD microphone(*holder);
    auto editor = editorOf(node);
    editor->getThresholdSlider().setValue(60.0, juce::sendNotificationSync);
    EXPECT_EQ(node.component(), microphone.component());
    EXPECT_FLOAT_EQ(microphone.component()->getParameters()[6]->getValue(), 0.6f);

    // The volume panel's amount goes to the same instance.
    holder->setMicDenoiseAmount(50.0);
    // setMicDenoiseAmount(50.0) replaces the slider's 0.6 and leaves 0.4 in both parameters 6 and
    // 7 of the same shared instance.
    EXPECT_FLOAT_EQ(microphone.component()->getParameters()[6]->getValue(), 0.4f);
    EXPECT_FLOAT_EQ(microphone.component()->getParameters()[7]->getValue(), 0.4f);
    // A freshly opened editor shows 40, the component's current 0.4, not the 60 last set on a
    // slider, so editors take their start values from the component when they are created.
    auto reopened = editorOf(node);
    EXPECT_DOUBLE_EQ(reopened->getThresholdSlider().getValue(), 40.0);
}

} // namespace
