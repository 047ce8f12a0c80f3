#pragma once

#include <juce_core/juce_core.h>

namespace headset::components {

// Whether a file is a whole shared object for this machine, checked before
// it is loaded: the ELF header (class, byte order, machine, type) and that
// every part the loader maps lies inside the file. The loader itself maps a
// cut-off file without complaint, and the process then dies when the missing
// part is first touched; a bundle damaged that way must give an error
// instead. Empty when sound, else the reason.
class SharedObjectCheck {
public:
    static juce::String problemWith(const juce::File& object);
};

} // namespace headset::components
