/*
 * Builds a setup rooted at the running executable's folder, derives the graph file key from that
 * folder, and stores the given settings and command manager pointers.
 */
#include "workbench/WorkbenchSetup.h"

namespace headset::workbench {

WorkbenchSetup WorkbenchSetup::forApplication(juce::PropertySet* settings, juce::ApplicationCommandManager* commands) {
    WorkbenchSetup setup;
    setup.applicationFolder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    setup.key = graph::GraphFileKey::forApplication(setup.applicationFolder);
    setup.settings = settings;
    setup.commandManager = commands;
    return setup;
}

} // namespace headset::workbench
