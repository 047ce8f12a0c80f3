#pragma once
// The application's language, one set of tables for the whole run: loaded
// once before any window exists, read by every page when it applies its
// texts. Message thread.
#include "shell/LanguageTables.h"

namespace shell {

LanguageTables& languageTables();

// Fills the lists and sets the active language from the data files.
void loadLanguageTables();
// Text index (0-based) of the active language; empty past the end.
juce::String languageString(int index);
// Makes number active and rewrites "setting/lang-set.xml". Refreshes no
// window: the caller announces the change.
void setLanguage(int number);
int activeLanguage();

} // namespace shell
