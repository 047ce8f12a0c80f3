// The image files the build lays out beside the executable: each one loads
// through the interface's image loader at the size its control uses, shows
// something, and no two are the same picture.
#include "ScopedDataFolder.h"

#include "artwork/ImageSet.h"
#include "platform/DataFolder.h"
#include "shell/DataFiles.h"

#include <set>

#include <gtest/gtest.h>

using namespace headset;

namespace {

// Pixels in which two images of one size differ by more than a little.
int differingPixels(const juce::Image& a, const juce::Image& b) {
    // Assumes both images are the same size; the caller skips pairs with different bounds.
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            const int distance = std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                                 std::abs(p.getBlue() - q.getBlue()) + std::abs(p.getAlpha() - q.getAlpha());
            // A pixel counts as different when its four channel differences add up to more than
            // 24. For example, red off by 10 and green off by 10 stays under the threshold.
            if (distance > 24) ++count;
        }
    }
    return count;
}

// Samples every second pixel in both directions, so a 100 × 40 image is checked at 50 × 20 = 1000
// points.
int distinctColours(const juce::Image& image) {
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2) colours.insert(image.getPixelAt(x, y).getARGB());
    return static_cast<int>(colours.size());
}

class ImageSetTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(ImageSetTest, BuiltFilesLoadAtTheirSizesAndShowSomething) {
    // Points the installed folder at the build output and the per-user folder at a path that does
    // not exist, so only built files are read.
    platform::DataFolder::setApplication(platform::DataFolder(BUILT_APP_DIR, "/nonexistent/user-overlay"));
    for (const auto& file : artwork::imageFiles()) {
        const juce::Image image = shell::loadDataImage(file.path);
        ASSERT_TRUE(image.isValid()) << file.path;
        EXPECT_EQ(image.getWidth(), file.width) << file.path;
        EXPECT_EQ(image.getHeight(), file.height) << file.path;
        // More than 8 sampled colours rules out blank or single-colour files.
        EXPECT_GT(distinctColours(image), 8) << file.path;
    }
    platform::DataFolder::resetApplication();
}

TEST_F(ImageSetTest, NoTwoPicturesAreAlike) {
    std::vector<std::pair<juce::String, juce::Image>> images;
    // The toggle images are generated in code rather than loaded from files, so they are added to
    // the comparison separately.
    for (const auto& file : artwork::imageFiles()) images.emplace_back(file.path, artwork::render(file));
    images.emplace_back("engine on", artwork::engineToggleImage(true));
    images.emplace_back("engine off", artwork::engineToggleImage(false));

    for (size_t i = 0; i < images.size(); ++i) {
        for (size_t j = i + 1; j < images.size(); ++j) {
            const auto& a = images[i].second;
            const auto& b = images[j].second;
            // Images of different sizes cannot be compared pixel by pixel and are taken to differ.
            if (a.getBounds() != b.getBounds()) continue;
            // The threshold is 0.5% of the pixels. For a 100 × 40 image that means more than 4000
            // / 200 = 20 pixels must differ.
            EXPECT_GT(differingPixels(a, b), a.getWidth() * a.getHeight() / 200)
                << images[i].first << " and " << images[j].first;
        }
    }
}

TEST_F(ImageSetTest, EngineToggleImagesAreBuiltIn) {
    for (bool on : {true, false}) {
        const auto image = artwork::engineToggleImage(on);
        EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 100, 40));
        EXPECT_TRUE(image.hasAlphaChannel());
        // The top-left corner must be fully transparent, so the rounded shape shows through.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "corners stay transparent";
    }
}

} // namespace
