// The autostart entry: the Exec value a session launcher reads back as the
// program's path and "hide", whatever the path holds; writing, replacing and
// removing the file.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "MessageLoop.h"
#include "platform/AutostartEntry.h"

using namespace headset;

namespace {

namespace fs = std::filesystem;
using platform::AutostartEntry;

// Creates a fresh folder under the system temp directory and removes it with its contents on
// destruction. Errors are ignored so a failed cleanup does not throw.
struct ScratchFolder {
    ScratchFolder()
        : path(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("autostart-test", "")
                   .getFullPathName()
                   .toStdString()) {
        fs::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads in binary so bytes come back unchanged; a file that cannot be opened yields an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AutostartEntryTest, ExecValueQuotesThePathAndEscapesWhatTheFormatReserves) {
    struct Case {
        const char* path;
        const char* argument;
        const char* exec; // nullptr: refused
    };
    // The refused cases are a relative path, a newline or tab in the path, and bytes that are
    // invalid or truncated UTF-8. Valid multibyte UTF-8 is passed through unescaped.
    const Case cases[] = {
        {"/usr/lib/vazez-app/vazez-app", "hide", R"("/usr/lib/vazez-app/vazez-app" hide)"},
        {"/home/li/My Programs/vazez-app", "hide", R"("/home/li/My Programs/vazez-app" hide)"},
        // Inside the quotes '"', '`', '$' and '\' take a backslash; the value
        // then doubles every backslash, and '%' becomes "%%".
        {R"(/opt/a"b/$c/`d`/e\f/100%)", "hide", R"("/opt/a\\"b/\\$c/\\`d\\`/e\\\\f/100%%" hide)"},
        {"/opt/\xE8\x80\xB3\xE6\x9C\xBA/app", "hide", "\"/opt/\xE8\x80\xB3\xE6\x9C\xBA/app\" hide"},
        {"/opt/app", "two words", R"("/opt/app" "two words")"},
        {"relative/vazez-app", "hide", nullptr},
        {"/opt/line\nbreak/app", "hide", nullptr},
        {"/opt/tab\there/app", "hide", nullptr},
        {"/opt/not-utf8-\xFF/app", "hide", nullptr},
        {"/opt/cut-\xE8\x80", "hide", nullptr},
    };
    for (const auto& c : cases) {
        const auto exec = AutostartEntry::execValue(c.path, c.argument);
        if (c.exec == nullptr) {
            EXPECT_FALSE(exec.has_value()) << c.path;
        } else {
            // ASSERT ends the test when no value comes back, so *exec is never dereferenced empty.
            ASSERT_TRUE(exec.has_value()) << c.path;
            EXPECT_EQ(*exec, c.exec) << c.path;
        }
    }
}

// A session's launcher (GLib's, through gio) reads the entry back: the
// program at a path full of characters a shell would act on starts with
// exactly its own path and "hide".
TEST(AutostartEntryTest, ALauncherStartsTheProgramWithItsPathAndHide) {
    ScratchFolder scratch;
    // The folder name holds quotes, backticks, a backslash, a dollar variable and shell
    // separators, so any unescaped trip through a shell would change the path.
    const fs::path folder = scratch.path / R"(My "quoted" `cmd` \slash $HOME ;&| (x))";
    fs::create_directories(folder);
    const fs::path program = folder / "vazez app";
    const fs::path record = scratch.path / "started-with";
    {
        std::ofstream script(program);
        // The script writes its $0 and each argument on separate lines into the record file, so
        // the record shows exactly how it was started.
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << record.string() << "'\n";
    }
    // Owner read, write and execute permissions, so the launcher can run the script.
    fs::permissions(program, fs::perms::owner_all);

    const AutostartEntry entry("MorvanUtility", scratch.path / "autostart");
    ASSERT_EQ(entry.write(program, "hide"), "");
    // Launcher output is discarded; if the launch fails, the assertion prints the entry file's
    // contents instead.
    const std::string command = "gio launch '" + entry.file().string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readAll(entry.file());

    // The launcher starts the program and returns; its record follows.
    ASSERT_TRUE(testloop::pumpUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; },
                                    std::chrono::seconds(10)));
    // The record must hold the full path as $0, then the single argument hide, each followed by a
    // newline.
    EXPECT_EQ(readAll(record), program.string() + "\nhide\n");
}

TEST(AutostartEntryTest, WritesReplacesAndRemovesTheFile) {
    ScratchFolder scratch;
    const AutostartEntry entry("MorvanUtility", scratch.path / "config" / "autostart");
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(entry.remove(), "") << "removing an absent entry is no error";

    ASSERT_EQ(entry.write("/opt/old/vazez-app", "hide"), "") << "the folder is created";
    EXPECT_TRUE(entry.exists());
    EXPECT_EQ(entry.file().filename(), "MorvanUtility.desktop");
    ASSERT_EQ(entry.write("/opt/new place/vazez-app", "hide"), "");
    // The second write replaces the first entirely: only the new path appears, quoted because it
    // contains a space.
    EXPECT_EQ(readAll(entry.file()),
              "[Desktop Entry]\nType=Application\nName=MorvanUtility\nExec=\"/opt/new place/vazez-app\" hide\n"
              "Terminal=false\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.file().parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";

    EXPECT_EQ(entry.remove(), "");
    EXPECT_FALSE(entry.exists());
}

TEST(AutostartEntryTest, FailuresAreReportedAndChangeNothing) {
    ScratchFolder scratch;
    // The autostart folder's place is taken by a file.
    std::ofstream(scratch.path / "autostart") << "not a folder";
    const AutostartEntry blocked("MorvanUtility", scratch.path / "autostart");
    // Writing fails because no folder can be made where a file stands, and the file's text must
    // stay intact.
    EXPECT_NE(blocked.write("/opt/vazez-app", "hide"), "");
    EXPECT_EQ(readAll(scratch.path / "autostart"), "not a folder");

    const AutostartEntry entry("MorvanUtility", scratch.path / "ok");
    // A relative program path is refused, as execValue refuses it, and no file is created.
    EXPECT_NE(entry.write("relative/vazez-app", "hide"), "");
    EXPECT_FALSE(entry.exists());

    // An entry that is a non-empty folder cannot be removed.
    fs::create_directories(entry.file() / "inside");
    // Removal fails on a non-empty folder, and exists() still reports true for that folder.
    EXPECT_NE(entry.remove(), "");
    EXPECT_TRUE(entry.exists());
}

TEST(AutostartEntryTest, UserFolderFollowsXdgConfigHome) {
    // HOME is read once to build the expected defaults; if HOME is unset, the prefix is empty.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The old value is copied because the setenv and unsetenv calls below may invalidate the
    // pointer getenv returned.
    const std::string saved = previous != nullptr ? previous : "";
    struct Case {
        const char* xdg; // nullptr: unset
        std::string folder;
    };
    const Case cases[] = {
        {"/srv/cfg", "/srv/cfg/autostart"},
        {nullptr, home + "/.config/autostart"},
        {"", home + "/.config/autostart"},
        {"relative/cfg", home + "/.config/autostart"}, // not absolute: ignored, as the XDG rules say
    };
    for (const auto& c : cases) {
        // A null entry unsets the variable; otherwise setenv overwrites it, since the last
        // argument is 1.
        if (c.xdg == nullptr)
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        EXPECT_EQ(AutostartEntry::userFolder(), fs::path(c.folder)) << (c.xdg ? c.xdg : "(unset)");
    }
    // Restores the variable as it was found, so later tests see the original environment.
    if (previous != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
