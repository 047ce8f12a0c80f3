#pragma once
// The settings store as the pages use it, with the program's reading rules.
// Message thread (JUCE's property sets lock themselves, so other threads
// are safe too).
#include <juce_data_structures/juce_data_structures.h>

namespace headset::shell {

// The application's properties. Outside the store's lifetime (before start-up
// created it, after shutdown deleted it) a read-only stand-in answers: reads
// see the files on disk, writes are never saved.
juce::ApplicationProperties& appSettings();

// The user file (with the all-users file as its fallback).
juce::PropertiesFile& userSettings();

// Absent key: -1. An empty or non-numeric text reads 0, "57.0" reads 57.
int readInt(const juce::String& key);
// Absent key: empty.
juce::String readText(const juce::String& key);
// True when the text parses to a non-zero integer; absent: false.
bool readBool(const juce::String& key);

// "1" when on, an empty value when off (never "0", never removed).
void writeSwitch(const juce::String& key, bool on);
void writeInt(const juce::String& key, int value);
void writeText(const juce::String& key, const juce::String& value);
void removeSetting(const juce::String& key);
// Writes the file now when it has unsaved changes; false when that failed
// (the changes stay pending and the next trigger tries again).
bool saveSettingsIfNeeded();

} // namespace headset::shell
