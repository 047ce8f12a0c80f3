#pragma once
// A real driver host per test on fresh folders, and libasound (in this
// process and in the ALSA tools it starts) pointed at this build's
// plug-in configuration and at that host, without touching the system's
// ALSA configuration.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "RealHostProcess.h"
#include "ToolRunner.h"

namespace headset::alsatest {

using testsupport::ToolResult;

class AlsaFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (again) on the same folders.
    void startHost(const std::vector<std::string>& options);
    int stopHost();
    const std::string& folder() const { return folder_.path(); }
    std::string runtimeDir() const { return folder_.path() + "/run"; }

    // velorctl against this host (unplug, replug, set rate ...).
    ToolResult velorctl(const std::vector<std::string>& args);
    // An ALSA tool from the system (aplay, arecord), to completion.
    static ToolResult tool(const std::string& name, const std::vector<std::string>& args);
    static bool haveTool(const std::string& name);
    // The same, in the background: its pid; output goes to `log`.
    static pid_t spawn(const std::string& name, const std::vector<std::string>& args, const std::string& log);
    // Waits for a background tool; its exit code, -1 if it did not exit normally.
    static int reap(pid_t pid);

    std::string writeWav(const std::string& name, const std::vector<int16_t>& samples, uint32_t rate,
                         uint32_t channels);

    realhost::TempFolder folder_;
    std::unique_ptr<realhost::RealHostProcess> host_;
};

// Polls (every millisecond) until the condition holds or ten seconds pass.
bool eventually(const std::function<bool()>& condition);

} // namespace headset::alsatest
