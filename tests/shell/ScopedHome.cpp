/*
 * Points $HOME at a fresh temporary folder while the object lives. The destructor then writes back
 * the earlier value and deletes the folder.
 */
#include "ScopedHome.h"

#include <cstdlib>

namespace headset::shelltest {

ScopedHome::ScopedHome()
    : folder_(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("shell-home", "")),
      previous_(juce::SystemStats::getEnvironmentVariable("HOME", {})) {
    folder_.createDirectory();
    setenv("HOME", folder_.getFullPathName().toRawUTF8(), 1);
}

ScopedHome::~ScopedHome() {
    setenv("HOME", previous_.toRawUTF8(), 1);
    folder_.deleteRecursively();
}

} // namespace headset::shelltest
