// plugin-scanner FORMAT FILE: the child process of the plug-in scan. Loads
// the plug-in file with the named format and prints what it found; a
// plug-in that crashes here takes only this process down.
#include "pluginlist/ChildProcessScanner.h"

#include <cstdio>

using namespace headset;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: plugin-scanner FORMAT FILE\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceRunning;
    return pluginlist::ChildProcessScanner::runChild(juce::String::fromUTF8(argv[1]), juce::String::fromUTF8(argv[2]));
}
