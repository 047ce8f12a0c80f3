// Writes the interface's image files ("imgs/...", "img2/...") below the
// folder given on the command line, or lists them with --list.
#include <iostream>

#include "artwork/ImageSet.h"

int main(int argc, char** argv) {
    const juce::String argument = argc == 2 ? juce::String(argv[1]) : juce::String();
    if (argument.isEmpty() || argument == "--help") {
        std::cerr << "usage: headset_image_generator OUTPUT_FOLDER | --list\n";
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
