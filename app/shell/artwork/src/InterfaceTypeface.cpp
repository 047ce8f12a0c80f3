/*
 * Finds the interface face once per run by trying the candidate files in order and keeping the
 * first that loads with a name, then builds fonts from it. When no candidate loads, fonts use
 * JUCE's default face.
 */
#include "artwork/InterfaceTypeface.h"

namespace headset::artwork {

juce::StringArray InterfaceTypeface::candidateFiles() {
    return {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
            "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
}

juce::Typeface::Ptr InterfaceTypeface::get() {
    // A function-local static is set up once on the first call. An empty result is cached as well,
    // so later calls never search again.
    static const juce::Typeface::Ptr face = [] {
        for (const auto& path : candidateFiles()) {
            juce::MemoryBlock data;
            // Files that are missing or unreadable, and files that are empty, are skipped.
            if (!juce::File(path).loadFileAsData(data) || data.isEmpty()) continue;
            juce::Typeface::Ptr loaded = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
            // A face that failed to open has no name and no glyphs.
            if (loaded != nullptr && loaded->getName().isNotEmpty()) return loaded;
        }
        return juce::Typeface::Ptr();
    }();
    return face;
}

juce::Font InterfaceTypeface::font(float height) {
    if (auto face = get()) return juce::Font(face).withHeight(height);
    return juce::Font(height);
}

} // namespace headset::artwork
