/*
 * Owns the settings file. The constructor first moves an unreadable user file aside, then opens
 * the file with fixed options and registers itself as the current store. The destructor
 * unregisters it, saves and closes.
 */
#include "shell/SettingsStore.h"

namespace headset::shell {
namespace {

// A function-local pointer, null until a store is constructed.
SettingsStore*& currentStore() {
    static SettingsStore* store = nullptr;
    return store;
}

juce::File moveAsideIfDamaged(const juce::File& file, const juce::PropertiesFile::Options& options) {
    if (!file.exists()) return {};
    {
        // The probe is a read-only copy of the options, so reading never writes. The block ends
        // before the move, so the probe is destroyed first.
        auto readOnly = options;
        readOnly.doNotSave = true;
        const juce::PropertiesFile probe(file, readOnly);
        if (probe.isValidFile()) return {};
    }
    // The damaged copy is named "<name>.damaged"; getNonexistentSibling adds a number when that
    // name is taken.
    const juce::File aside = file.getSiblingFile(file.getFileName() + ".damaged").getNonexistentSibling(false);
    // If the move fails, nothing is reported and the original stays in place to be opened as it
    // is.
    if (!file.moveFileTo(aside)) return {};
    return aside;
}

} // namespace

juce::PropertiesFile::Options SettingsStore::storageOptions() {
    juce::PropertiesFile::Options options;
    options.applicationName = "VELOR71";
    options.filenameSuffix = "settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Preferences";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

SettingsStore::SettingsStore() {
    const auto options = storageOptions();
    // The file must be moved aside before setStorageParameters opens it.
    damagedCopy_ = moveAsideIfDamaged(options.getDefaultFile(), options);
    properties_.setStorageParameters(options);
    currentStore() = this;
}

SettingsStore::~SettingsStore() {
    if (currentStore() == this) currentStore() = nullptr;
    properties_.saveIfNeeded();
    properties_.closeFiles();
}

SettingsStore* SettingsStore::current() { return currentStore(); }

} // namespace headset::shell
