// The application's data folder: per-user copies shadow the installed files,
// writes always go to the per-user folder.
#include "ScopedDataFolder.h"

#include "platform/DataFolder.h"
#include "shell/DataFiles.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using shelltest::ScopedDataFolder;

// Reads prefer a per-user copy if it exists and otherwise fall back to the installed file. Writes
// always target the per-user folder.
TEST(DataFolder, PerUserCopyIsReadFirstAndWritesGoThere) {
    ScopedDataFolder folders;
    folders.install("setting/lang-set.xml", "<a/>");

    EXPECT_EQ(shell::dataFileToRead("setting/lang-set.xml"), folders.installed().getChildFile("setting/lang-set.xml"));

    // The per-user parent folder is created as part of choosing the write target, so
    // replaceWithText can succeed straight away.
    const juce::File written = shell::dataFileToWrite("setting/lang-set.xml");
    EXPECT_EQ(written, folders.perUser().getChildFile("setting/lang-set.xml"));
    EXPECT_TRUE(written.getParentDirectory().isDirectory());
    ASSERT_TRUE(written.replaceWithText("<b/>"));

    EXPECT_EQ(shell::dataFileToRead("setting/lang-set.xml"), written);
    // A name with no per-user copy still resolves to the installed path, even though nothing is
    // installed there.
    EXPECT_EQ(shell::dataFileToRead("setting/other.xml"), folders.installed().getChildFile("setting/other.xml"));
}

TEST(DataFolder, ProgramFoldersFollowExecutableAndXdgDataHome) {
    const auto folders = platform::DataFolder::forThisProgram();
    const juce::File exe = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    // The installed folder is the executable's own folder.
    EXPECT_EQ(juce::String(folders.installed().c_str()), exe.getParentDirectory().getFullPathName());

    const juce::String xdg = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    setenv("XDG_DATA_HOME", "/tmp/xdg-data-test", 1);
    // The per-user folder is a fixed subfolder under XDG_DATA_HOME.
    EXPECT_EQ(platform::DataFolder::forThisProgram().perUser(), std::filesystem::path("/tmp/xdg-data-test/vazez-app"));
    // Restores the variable, or removes it if it was unset before, so later tests see the original
    // environment.
    if (xdg.isEmpty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", xdg.toRawUTF8(), 1);
}

TEST(DataFiles, MissingOrUndecodableImagesAndXmlGiveNothing) {
    ScopedDataFolder folders;
    folders.install("imgs/bad.png", "not an image");
    folders.install("setting/bad.xml", "<open>");

    // A missing file and an undecodable one both give an invalid image, and XML likewise gives
    // null, so callers need only one check.
    EXPECT_FALSE(shell::loadDataImage("imgs/missing.png").isValid());
    EXPECT_FALSE(shell::loadDataImage("imgs/bad.png").isValid());
    EXPECT_EQ(shell::parseDataXml("setting/missing.xml"), nullptr);
    EXPECT_EQ(shell::parseDataXml("setting/bad.xml"), nullptr);
}

TEST(DataFiles, ImagesAreRecognisedByContentNotName) {
    ScopedDataFolder folders;
    juce::Image image(juce::Image::RGB, 7, 5, true);
    image.clear(image.getBounds(), juce::Colours::red);
    // The JPEG data is saved under a .png name; loading succeeds only if the decoder is chosen
    // from the content.
    const auto file = folders.installed().getChildFile("imgs/really-a-jpeg.png");
    file.getParentDirectory().createDirectory();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::JPEGImageFormat jpeg;
        ASSERT_TRUE(jpeg.writeImageToStream(image, out));
    }
    const auto loaded = shell::loadDataImage("imgs/really-a-jpeg.png");
    ASSERT_TRUE(loaded.isValid());
    // The 7 × 5 size survives the lossy encoding, so only dimensions are checked, not colours.
    EXPECT_EQ(loaded.getWidth(), 7);
    EXPECT_EQ(loaded.getHeight(), 5);
}

} // namespace
