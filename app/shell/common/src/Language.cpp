#include "shell/Language.h"

namespace headset::shell {

// One table set, created on first use and shared by every caller; the free functions only forward
// to it.
LanguageTables& languageTables() {
    static LanguageTables tables;
    return tables;
}

void loadLanguageTables() { languageTables().load(); }

juce::String languageString(TextId id) { return languageTables().text(static_cast<int>(id)); }

juce::String languageString(int index) { return languageTables().text(index); }

// The member's result, whether the file was written, is dropped here.
void setLanguage(int number) { languageTables().setLanguage(number); }

int activeLanguage() { return languageTables().activeLanguage(); }

} // namespace headset::shell
