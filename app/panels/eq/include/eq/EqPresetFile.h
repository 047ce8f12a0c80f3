#pragma once
// Equaliser preset files ("setting/eq.xml", "setting/eqk1.xml" ...): an XML
// document whose root holds one element per preset, found by name in any
// letter case (the first match wins); child i of a preset element gives band
// i's gain, read as a decimal integer from the start of all the text inside
// it. Children after the fifteenth are ignored; no range check is made.
#include <cstdint>

#include <juce_core/juce_core.h>

#include "eq/EqPresetTable.h"

namespace headset::eq {

// The file for the connected headset: the model's own file when the vendor
// is the maker's and the product belongs to model k1, k2 (three products),
// k3 or k4; "setting/eq.xml" for every other device.
juce::String presetFileFor(uint32_t vendorId, uint32_t productId);

inline constexpr const char* defaultPresetFile = "setting/eq.xml";

// Reads the presets of document into table. A row is replaced only when its
// element exists and has at least 15 children; other rows keep what they
// held (zeros before the first load), so a damaged file never leaves a
// half-read preset. Returns an empty text when all six rows were read,
// otherwise what was missing.
juce::String readPresets(const juce::XmlElement& document, EqPresetTable& table);

// The same for a file relative to the application's folder (through its
// per-user overlay). A missing or malformed file changes nothing.
juce::String loadPresetFile(const juce::String& relativePath, EqPresetTable& table);

} // namespace headset::eq
