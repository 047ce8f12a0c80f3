#pragma once
// The key of the deployment's effect files. It is not built into the code:
// each installation keeps it in "setting/effect.key" beside the executable,
// as 24 hexadecimal digits (12 bytes; white space around them is ignored).
// The build writes one for a development tree and encrypts the shipped
// effects with it; tests use keys of their own.
//
// A key that could not be read is invalid: effect files then neither load
// ("Read File Err") nor save, and the reason is in error().
#include <juce_core/juce_core.h>

namespace headset::graph {

class GraphFileKey {
public:
    static constexpr int kBytes = 12;

    GraphFileKey() = default; // invalid: "no effect key"

    static GraphFileKey fromHex(const juce::String& text);
    static GraphFileKey fromFile(const juce::File& file);
    // "setting/effect.key" inside the application's folder.
    static juce::File locationIn(const juce::File& applicationFolder);
    // The key of the application in `applicationFolder`; a failure is
    // written to the log.
    static GraphFileKey forApplication(const juce::File& applicationFolder);

    bool isValid() const { return bytes.getSize() == size_t(kBytes); }
    const juce::MemoryBlock& data() const { return bytes; }
    const juce::String& error() const { return problem; }
    juce::String toHex() const;

private:
    juce::MemoryBlock bytes;
    juce::String problem{"no effect key"};
};

} // namespace headset::graph
