#pragma once
// The application's language, one set of tables for the whole run: loaded
// once before any window exists, read by every page when it applies its
// texts. Message thread.
#include "shell/LanguageTables.h"
#include "shell/TextId.h"

namespace headset::shell {

LanguageTables& languageTables();

// Fills the lists and sets the active language from the data files.
void loadLanguageTables();
// A text of the active language; empty past the end of the list.
juce::String languageString(TextId id);
// The same by position (0-based), for a text without a name yet.
juce::String languageString(int index);
// Makes number active and rewrites "setting/lang-set.xml". Refreshes no
// window: the caller announces the change.
void setLanguage(int number);
int activeLanguage();

} // namespace headset::shell
