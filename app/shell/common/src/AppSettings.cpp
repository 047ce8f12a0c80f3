#include "shell/AppSettings.h"

#include "shell/SettingsStore.h"

namespace headset::shell {
namespace {

// Built on first use. The lambda sets the storage parameters exactly once, with saving switched
// off, so writes made outside the store's lifetime stay in memory only.
juce::ApplicationProperties& standIn() {
    static juce::ApplicationProperties properties;
    static const bool configured = [] {
        auto options = SettingsStore::storageOptions();
        options.doNotSave = true;
        options.millisecondsBeforeSaving = 0;
        properties.setStorageParameters(options);
        return true;
    }();
    (void)configured;
    return properties;
}

} // namespace

juce::ApplicationProperties& appSettings() {
    // Checked on every call, so callers never keep a reference across the store's creation or
    // deletion.
    if (auto* store = SettingsStore::current()) return store->properties();
    return standIn();
}

juce::PropertiesFile& userSettings() { return *appSettings().getUserSettings(); }

int readInt(const juce::String& key) { return userSettings().getIntValue(key, -1); }

juce::String readText(const juce::String& key) { return userSettings().getValue(key, {}); }

bool readBool(const juce::String& key) { return userSettings().getBoolValue(key, false); }

// Off is stored as an empty text, which getIntValue reads back as 0. readInt therefore gives 0 for
// off and -1 only for a key never written.
void writeSwitch(const juce::String& key, bool on) {
    if (on)
        userSettings().setValue(key, 1);
    else
        userSettings().setValue(key, juce::String());
}

void writeInt(const juce::String& key, int value) { userSettings().setValue(key, value); }

void writeText(const juce::String& key, const juce::String& value) { userSettings().setValue(key, value); }

void removeSetting(const juce::String& key) { userSettings().removeValue(key); }

bool saveSettingsIfNeeded() { return userSettings().saveIfNeeded(); }

} // namespace headset::shell
