// Publication of the device and the host's lifecycle: what device.info
// says, who may open the sockets, shutdown, restart, stale folders.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "HostFixture.h"

namespace headset::hosttest {
namespace {

namespace fs = std::filesystem;

using HostPublishTest = HostFixture;

// Keeps only the permission bits. lstat reports the path's own mode, not that of a link's target;
// a failed lstat records a test failure and yields 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// The published device.info must name the ready folder, the service, the instance id and the
// display name, and list four interfaces with matching categories.
TEST_F(HostPublishTest, DeviceInfoNamesServiceInstanceAndEveryInterface) {
    const discovery::PublishedDevice d = device();
    EXPECT_EQ(d.folder, host_->readyFolder());
    EXPECT_EQ(d.service, protocol::host::kServiceName);
    EXPECT_EQ(d.instanceId, "USB\\VID_3A7E&PID_4B03\\K300000001");
    // The name the driver gave the model, as the sound settings show it.
    EXPECT_EQ(d.displayName, "K3 USB Gaming Headset");
    // Control filter (audio) and main filter (audio, render, capture).
    ASSERT_EQ(d.interfaces.size(), 4u);
    // Each interface's recorded category must agree with the one discovery derives from its path,
    // so the two cannot drift apart.
    for (const auto& i : d.interfaces) {
        EXPECT_FALSE(i.category.empty()) << i.path;
        EXPECT_EQ(i.category, discovery::interfaceCategory(i.path));
    }
    EXPECT_EQ(d.interfaces[0].path, "\\\\?\\USB#VID_3A7E&PID_4B03#K300000001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\xmosctl");
    // rfind(prefix, 0) == 0 is a starts-with test: every interface path must begin with the
    // device's instance prefix.
    for (const auto& i : d.interfaces) EXPECT_EQ(i.path.rfind("\\\\?\\USB#VID_3A7E&PID_4B03#K300000001#{", 0), 0u);
    // The control and main sockets are located through the published paths, and only their file
    // names are checked.
    EXPECT_EQ(fs::path(d.controlSocket()).filename(), "xmosctl.sock");
    EXPECT_EQ(fs::path(d.mainSocket()).filename(), "headset.sock");
}

TEST_F(HostPublishTest, OnlyTheOwnerMayReachTheSockets) {
    const discovery::PublishedDevice d = device();
    // Directories must be 0700 and sockets 0600, so only the owning user can connect.
    EXPECT_EQ(modeOf(discovery::publishRoot(host_->runtimeFolder())), 0700u);
    EXPECT_EQ(modeOf(d.folder), 0700u);
    EXPECT_EQ(modeOf(d.controlSocket()), 0600u);
    EXPECT_EQ(modeOf(d.mainSocket()), 0600u);
}

TEST_F(HostPublishTest, ShutdownExitsCleanlyAndRemovesThePublication) {
    // The SIGTERM pass uses the host the fixture already started; the SIGINT pass first starts a
    // fresh one, because the first pass stopped it.
    for (int signal : {SIGTERM, SIGINT}) {
        if (signal != SIGTERM) startHost();
        const std::string folder = device().folder;
        const int status = host_->stopWith(signal);
        // WIFEXITED fails if the signal killed the host, so both signals must be caught and turned
        // into an exit with status 0.
        ASSERT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 0) << host_->log();
        EXPECT_FALSE(fs::exists(folder));
        // Besides the device folder, the host control socket and every entry that discovery lists
        // must be gone.
        EXPECT_FALSE(fs::exists(discovery::publishRoot(host_->runtimeFolder()) + "/hostctl.sock"));
        EXPECT_TRUE(discovery::driverDevices(host_->runtimeFolder()).empty());
    }
}

// Three settings are changed, and the host is stopped and restarted on the same state folder. Each
// value must read back: the volume as RecMainVol, dodge as SwitchDodge, and the buffer in the
// state.
TEST_F(HostPublishTest, SettingsSurviveARestart) {
    EXPECT_EQ(set(protocol::SetCommand::SET_VOLUME, 4, 77).status, NtStatus::Success);
    EXPECT_EQ(set(protocol::SetCommand::SET_DODGE, 1).status, NtStatus::Success);
    EXPECT_EQ(set(protocol::SetCommand::SET_USB_BUFFER, 7).status, NtStatus::Success);
    stopHost();
    startHost();
    const protocol::MixerState m = mixer();
    EXPECT_EQ(m[protocol::MixerState::RecMainVol], 77u);
    EXPECT_EQ(m[protocol::MixerState::SwitchDodge], 1u);
    EXPECT_EQ(state().usbBuffer, 7u);
}

TEST_F(HostPublishTest, TheEnumerationKeyCarriesTheDisplayName) {
    // The registry file of the device's enumeration key, written by the
    // driver at start into the key the host made as plug and play does.
    bool found = false;
    // Scans the state folder for the enumeration key's file, comparing names in lower case. found
    // takes the result of the last file that matches.
    for (const auto& e : fs::directory_iterator(host_->stateFolder())) {
        std::string name = e.path().filename().string();
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (name.find("enum%5cusb%5cvid_3a7e%26pid_4b03%5ck300000001") == std::string::npos) continue;
        std::ifstream file(e.path());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        found = text.find("FriendlyName K3%20USB%20Gaming%20Headset") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

// SIGKILL gives the host no chance to clean up, so its folder is still there. The restarted host
// must take over that same folder path and answer state queries.
TEST_F(HostPublishTest, AStaleFolderOfADeadHostIsReplaced) {
    const std::string folder = device().folder;
    // A host that dies leaves everything behind.
    ::kill(host_->pid(), SIGKILL);
    stopHost();
    ASSERT_TRUE(fs::exists(folder));
    startHost();
    EXPECT_EQ(device().folder, folder);
    EXPECT_EQ(state().vendorId, 0x3A7Eu);
}

TEST_F(HostPublishTest, ASecondHostOnTheSameRuntimeFolderIsRefused) {
    // Shares the runtime folder but uses its own state folder. start() must fail, and the log must
    // say why.
    HostProcess second(folder_.path() + "/state2", host_->runtimeFolder());
    EXPECT_FALSE(second.start());
    EXPECT_NE(second.log().find("another host"), std::string::npos) << second.log();
    EXPECT_EQ(state().vendorId, 0x3A7Eu); // the first one is untouched
}

// Each malformed option list must exit with code 2 and print usage text. --help must exit 0 and
// mention --runtime-dir.
TEST(HostOptionsTest, BadOptionsAreUsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--headset", "k9"}, {"--mic", "sine:"}, {"--mic", "sine:1000:+3"}, {"--headphones", "mp3:x"}, {"--mic", "impulse:"}, {"--mic", "impulse:5"}, {"--mic", "impulse:x"}, {"--headphones", "probe:x"}, {"--probe-tap", "headphones"}, {"--probe-after", "-5"}, {"--bogus"}, {"--state-dir"}}) {
        const ToolResult r = runTool(HOST_PATH, args);
        // args[0] in the failure message tells which case broke.
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_NE(r.output.find("usage:"), std::string::npos);
    }
    const ToolResult help = runTool(HOST_PATH, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--runtime-dir"), std::string::npos);
}

} // namespace
} // namespace headset::hosttest
