#pragma once
// Every image file the interface loads from beside the executable, at the
// size its control draws it, with the painter that makes it; and the two
// images the engine switch carries inside the program. The image generator
// writes the files from this table; the tests check them against it.
#include <span>

#include <juce_graphics/juce_graphics.h>

namespace headset::artwork {

struct ImageFile {
    const char* path; // relative to the application's folder; ".jpg" files are JPEG, the others PNG
    int width;
    int height;
    void (*paint)(juce::Graphics& g, int width, int height);
};

std::span<const ImageFile> imageFiles();

// The image of one entry: ARGB for PNG files, RGB for JPEG files.
juce::Image render(const ImageFile& file);

// Writes one image, as JPEG when the name ends in ".jpg" and as PNG
// otherwise, through a temporary file beside it (a reader never sees half a
// file); false when it could not be written.
bool writeImageFile(const juce::Image& image, const juce::File& target);

// Writes every file below folder, replacing older ones; the paths that could
// not be written (empty on success).
juce::StringArray writeImageFiles(const juce::File& folder);

// The application's icon for the desktop (menus, launchers), size x size:
// the tray icon's picture at that size.
juce::Image applicationIcon(int size);

// The engine switch's images, 100 x 40.
juce::Image engineToggleImage(bool on);

} // namespace headset::artwork
