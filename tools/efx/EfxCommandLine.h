#pragma once
// The words of an efx command line: the options --key-file FILE and
// --app-dir DIR (or --key-file=FILE, --app-dir=DIR), and --help, anywhere
// before, between or after the command and its arguments, as people type
// them; "--" ends the options, so a file whose name starts with "--" can
// follow it. What is not an option is the command, then its arguments.
#include <juce_core/juce_core.h>

namespace headset::efx {

struct EfxCommandLine {
    juce::String command;
    juce::StringArray arguments;
    juce::String keyFile; // as typed; empty when not given
    juce::String appDir;
    bool help = false;
    juce::String error; // a usage error: unknown option, or an option without its value

    static EfxCommandLine parse(const juce::StringArray& words);
};

} // namespace headset::efx
