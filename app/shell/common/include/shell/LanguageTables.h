#pragma once
// The interface texts in Chinese and English, addressed by index, and the
// active language. The texts come from "setting/lang.xml": the root's first
// child named "chinese" and its first child named "english" (any letter
// case), child i of each being text i. The language number comes from the
// first "default" element of "setting/lang-set.xml": 2 selects English,
// every other number Chinese.
#include <juce_core/juce_core.h>

namespace headset::shell {

class LanguageTables {
public:
    static constexpr int chinese = 1;
    static constexpr int english = 2;

    static constexpr const char* textsFile = "setting/lang.xml";
    static constexpr const char* choiceFile = "setting/lang-set.xml";

    // Reads both files through the application's data folder. A missing or
    // damaged "lang.xml" (or a missing language element) leaves that list
    // empty; a missing or damaged "lang-set.xml" leaves language 1.
    void load();

    // Text index of the active list; empty outside the list.
    juce::String text(int index) const;

    int activeLanguage() const { return active_; }
    const juce::StringArray& chineseTexts() const { return chinese_; }
    const juce::StringArray& englishTexts() const { return english_; }

    // Makes number active and stores it in "lang-set.xml", rewritten whole
    // (XML declaration, UTF-8, CR LF line breaks) through a temporary file.
    // The rest of the document is kept; a file that is missing or cannot be
    // parsed is replaced by a new one (a damaged one is kept beside it as
    // "lang-set.xml.damaged"). False when the file could not be written; the
    // language is active for this run either way.
    bool setLanguage(int number);

private:
    juce::StringArray chinese_;
    juce::StringArray english_;
    int active_ = chinese;
};

} // namespace headset::shell
