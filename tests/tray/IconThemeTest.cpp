// Whether the icon theme has the program's icon: the hicolor theme's size
// folders under the XDG data folders, as a panel's theme lookup finds it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/IconTheme.h"

using namespace headset;

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* what;
    std::vector<std::string> files; // under the test's home data folder (h/) or shared one (s/)
    bool expected;
};

TEST(IconTheme, FindsTheIconOnlyInTheHicolorSizeFoldersOfTheDataFolders) {
    const std::vector<Case> cases = {
        {"installed by a package", {"s/icons/hicolor/48x48/apps/vazez-app.png"}, true},
        {"installed for the user, scalable", {"h/icons/hicolor/scalable/apps/vazez-app.svg"}, true},
        {"nowhere", {}, false},
        {"another program's icon", {"s/icons/hicolor/48x48/apps/other.png"}, false},
        {"outside a size folder", {"s/icons/hicolor/apps/vazez-app.png"}, false},
        {"in another theme only", {"s/icons/Adwaita/48x48/apps/vazez-app.png"}, false},
        {"a folder of that name", {"s/icons/hicolor/48x48/apps/vazez-app.png/x"}, false},
    };
    const fs::path root = fs::temp_directory_path() / ("icon-theme-" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::create_directories(root / "h");
        fs::create_directories(root / "s");
        for (const auto& file : c.files) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "icon";
        }
        setenv("XDG_DATA_HOME", (root / "h").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "s").c_str(), 1);
        EXPECT_EQ(platform::iconThemeHasIcon("vazez-app"), c.expected);
    }
    EXPECT_FALSE(platform::iconThemeHasIcon("")) << "no name";
    EXPECT_FALSE(platform::iconThemeHasIcon("../vazez-app")) << "a path is not a name";
    fs::remove_all(root);
}

} // namespace
