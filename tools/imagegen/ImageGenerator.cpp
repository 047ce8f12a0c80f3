// Writes the interface's image files ("imgs/...", "img2/...") below the
// folder given on the command line, or lists them with --list; with
// --icon SIZE FILE it writes the application's desktop icon as a PNG.
#include <iostream>

#include "artwork/ImageSet.h"

using namespace headset;

namespace {

int writeIcon(const juce::String& sizeText, const juce::String& path) {
    const int size = sizeText.getIntValue();
    if (!sizeText.containsOnly("0123456789") || size < 16 || size > 1024) {
        std::cerr << "icon size must be 16 to 1024 pixels\n";
        return 2;
    }
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!artwork::writeImageFile(artwork::applicationIcon(size), target)) {
        std::cerr << "cannot write " << target.getFullPathName() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && juce::String(argv[1]) == "--icon") return writeIcon(argv[2], argv[3]);
    const juce::String argument = argc == 2 ? juce::String(argv[1]) : juce::String();
    if (argument.isEmpty() || argument == "--help") {
        std::cerr << "usage: headset_image_generator OUTPUT_FOLDER | --list | --icon SIZE FILE\n";
        return 2;
    }
    if (argument == "--list") {
        for (const auto& file : artwork::imageFiles())
            std::cout << file.path << ' ' << file.width << 'x' << file.height << '\n';
        return 0;
    }

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argument);
    const juce::StringArray failed = artwork::writeImageFiles(folder);
    for (const auto& path : failed) std::cerr << "cannot write " << folder.getChildFile(path).getFullPathName() << '\n';
    return failed.isEmpty() ? 0 : 1;
}
