#pragma once
// The application's one settings store: JUCE's properties file of the
// application "VELOR71" (XML, saved 3000 ms after the last change, written as
// a whole through a temporary file), with the all-users file of the same
// name as a read-only fallback. On Linux JUCE puts the user file at
// ~/.VELOR71/VELOR71.settings and the all-users file at
// /var/.VELOR71/VELOR71.settings.
//
// The application object owns one store for the whole run; while it exists,
// appSettings() returns its properties.
#include <juce_data_structures/juce_data_structures.h>

namespace headset::shell {

class SettingsStore {
public:
    static juce::PropertiesFile::Options storageOptions();

    // A user file that exists but cannot be read as a settings file is moved
    // aside ("VELOR71.settings.damaged", numbered when taken) before it is
    // opened, so the first save does not overwrite what it held.
    SettingsStore();
    // Writes pending changes.
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    juce::ApplicationProperties& properties() { return properties_; }

    // Where a damaged user file was moved at construction; a non-existent
    // file when nothing was moved.
    const juce::File& damagedFileCopy() const { return damagedCopy_; }

    // The store appSettings() returns, or nullptr outside its lifetime.
    static SettingsStore* current();

private:
    juce::ApplicationProperties properties_;
    juce::File damagedCopy_;
};

} // namespace headset::shell
