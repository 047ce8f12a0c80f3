// The web address of the about window's link comes from a data file: only
// http and https addresses are opened, and the opener gets the address as one
// argument, never a shell command line.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "MessageLoop.h"
#include "platform/WebAddress.h"

using namespace headset;

namespace {

namespace fs = std::filesystem;

TEST(WebAddressTest, OnlyHttpAndHttpsAddressesAreOpenable) {
    struct Case {
        const char* address;
        bool openable;
    };
    const Case cases[] = {
        {"https://example.com/velor/", true},
        {"HTTP://EXAMPLE.COM", true},
        {"https://example.com/a?b=c&d=$e", true},
        {"", false},
        {"example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.com/", false},
        {"https://example.com/\n", false},
        {" https://example.com/", false},
        {"-https://example.com/", false},
    };
    // Streaming the address names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(platform::isOpenableWebAddress(c.address), c.openable) << c.address;
}

TEST(WebAddressTest, TheOpenerGetsTheAddressAsOneArgumentAndNoShellRuns) {
    const fs::path scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getNonexistentChildFile("web-address-test", "")
                                 .getFullPathName()
                                 .toStdString();
    fs::create_directories(scratch);
    const fs::path opener = scratch / "opener";
    const fs::path record = scratch / "opened";
    {
        std::ofstream script(opener);
        // The script writes its argument count and then each argument on its own line, so one
        // argument "x" gives "1\nx\n".
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.string() << "'\n";
    }
    // owner_all includes execute permission, so the opener can be run directly.
    fs::permissions(opener, fs::perms::owner_all);

    const fs::path marker = scratch / "marker";
    // The quote, semicolons, $(...) and backticks would each run touch and create marker if any
    // shell parsed the address.
    const std::string address = "https://example.com/\";touch${IFS}" + marker.string() + ";$(touch${IFS}" +
                                marker.string() + ")`touch${IFS}" + marker.string() + "`";
    // An empty string means the opener was started without error.
    ASSERT_EQ(platform::openWebAddress(address, opener.c_str()), "");
    // Polls until the opener has written its record.
    ASSERT_TRUE(testloop::pumpUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; },
                                    std::chrono::seconds(10)));
    std::ifstream in(record);
    const std::string opened(std::istreambuf_iterator<char>(in), {});
    // A count of 1 and the unchanged address show that the address reached the opener as a single
    // argument.
    EXPECT_EQ(opened, "1\n" + address + "\n");
    EXPECT_FALSE(fs::exists(marker));

    // A non-http address gives a non-empty error instead of starting the opener.
    EXPECT_NE(platform::openWebAddress("file:///etc/passwd", opener.c_str()), "");
    fs::remove_all(scratch);
}

} // namespace
