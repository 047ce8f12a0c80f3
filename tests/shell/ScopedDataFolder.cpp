/*
 * Gives a test its own data folder. The constructor picks an unused temporary folder and registers
 * its installed and per-user halves as the application's data folder. The destructor resets that
 * registration and deletes the whole tree.
 */
#include "ScopedDataFolder.h"

#include "platform/DataFolder.h"

namespace headset::shelltest {

ScopedDataFolder::ScopedDataFolder()
    : root_(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("shell-data", "")) {
    installed().createDirectory();
    platform::DataFolder::setApplication(
        platform::DataFolder(installed().getFullPathName().toStdString(), perUser().getFullPathName().toStdString()));
}

ScopedDataFolder::~ScopedDataFolder() {
    platform::DataFolder::resetApplication();
    root_.deleteRecursively();
}

void ScopedDataFolder::install(const juce::String& relativePath, const juce::String& text) const {
    const auto file = installed().getChildFile(relativePath);
    // Creates any missing parent folders first, so nested paths such as setting/lang.xml can be
    // installed.
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text, false, false, nullptr);
}

} // namespace headset::shelltest
