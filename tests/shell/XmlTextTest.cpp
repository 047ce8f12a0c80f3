// Reading rules of the data files: numbers from the start of a text, child
// texts in document order, names in any letter case.
#include "shell/XmlText.h"

#include <climits>

#include <gtest/gtest.h>

using namespace headset;

namespace {

TEST(XmlText, LeadingInteger) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},
        {"  \t\n-7", -7},
        {"+3", 3},
        {"5 6", 5},
        {"15dB", 15},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+-2", 0},
        {"57.9", 57},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::leadingInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(XmlText, ChildTextsKeepOrderSubTextsAndBareText) {
    const auto xml = juce::parseXML(
        "<r><Chinese><a>one</a>\n  <b>t<i>w</i>o</b> bare <c/><d> x </d></Chinese>"
        "<chinese><a>second list</a></chinese></r>");
    ASSERT_NE(xml, nullptr);
    const auto* list = shell::firstChildNamed(*xml, "chinese");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shell::childTexts(*list), juce::StringArray({"one", "two", " bare ", "", " x "}));
    EXPECT_EQ(shell::firstChildNamed(*xml, "english"), nullptr);
}

} // namespace
