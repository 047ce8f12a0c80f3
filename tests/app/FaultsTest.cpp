// Faults the application and the driver survive, on the real driver host
// with vazez-app running hidden as a person leaves it: the host killed
// outright and started again (the application finds the headset again and
// streams), and the application killed outright (the driver closes its link
// and routes the microphone straight to the recording again).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ProcessSpawn.h"
#include "ProgramWait.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::pollUntil;
using testsupport::readFile;

size_t countOf(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class FaultsTest : public ::testing::Test {
protected:
    FaultsTest() {
        testsupport::usePrivateUserFolders(folder.path(), host.runtimeFolder());
    }
    ~FaultsTest() override {
        if (app > 0) {
            kill(app, SIGKILL);
            waitpid(app, nullptr, 0);
        }
    }

    // The host with a tone on its microphone, and the application hidden and streaming.
    void startBoth() {
        ASSERT_TRUE(host.start({"--mic", "sine:440:-12"})) << host.log();
        app = testsupport::spawnProcessLogged(APP_PATH, {"hide"}, logPath());
        ASSERT_GT(app, 0);
        ASSERT_TRUE(pollUntil([&] { return countOf(appLog(), "connected") == 1; }, 30s)) << appLog();
        ASSERT_TRUE(pollUntil([&] { return linkState() == 2; }, 10s)) << "the application streams";
    }

    std::string logPath() const { return folder.path() + "/app.log"; }
    std::string appLog() const { return readFile(logPath()); }

    // GET_DEVICE_STATE word 7: 0 closed, 1 open, 2 open and running; -1 without an answer.
    int linkState() {
        const auto state = host.velorctl({"state"});
        const auto at = state.output.find("linkState ");
        return state.exitCode == 0 && at != std::string::npos ? std::atoi(state.output.c_str() + at + 10) : -1;
    }

    // The loudest sample of a 16-bit recording (the WAV header is skipped).
    static int peakOf(const std::string& wav) {
        int peak = 0;
        for (size_t i = 44; i + 1 < wav.size(); i += 2) {
            const auto v = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8);
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        return peak;
    }

    realhost::TempFolder folder;
    realhost::RealHostProcess host;
    pid_t app = -1;
};

TEST_F(FaultsTest, TheApplicationReconnectsToAHostKilledAndStartedAgain) {
    startBoth();
    host.stopWith(SIGKILL);
    // The host left its device folder behind; a new one replaces it.
    ASSERT_TRUE(host.start({"--mic", "sine:440:-12"})) << host.log();
    EXPECT_TRUE(pollUntil([&] { return countOf(appLog(), "connected") == 2; }, 30s)) << appLog();
    EXPECT_TRUE(pollUntil([&] { return linkState() == 2; }, 10s)) << "streaming again";
    EXPECT_EQ(waitpid(app, nullptr, WNOHANG), 0) << "the application still runs";
}

TEST_F(FaultsTest, TheDriverRoutesPlainlyOnceTheApplicationIsKilled) {
    startBoth();
    kill(app, SIGKILL);
    waitpid(app, nullptr, 0);
    app = -1;
    // The connection's end cancels the link's watch, whose cancel routine
    // closes the link: the next block goes the plain way.
    EXPECT_TRUE(pollUntil([&] { return linkState() == 0; }, 5s));
    const std::string recording = folder.path() + "/mic.wav";
    const auto recorded = host.velorctl({"record", recording, "--seconds", "1"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    EXPECT_GT(peakOf(readFile(recording)), 4000) << "the tone reaches the recording without the application";
}

} // namespace
