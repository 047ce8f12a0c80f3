/*
 * Implements the fixture's helpers around one host per test. SetUp points libasound at the build's
 * configuration and at a runtime directory inside a fresh folder, and only then creates the host
 * process object. TearDown sends SIGTERM to a host that is still running. The tool helpers turn a
 * tool name into an absolute path before running it, either to completion or in the background.
 */
#include "AlsaFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ProcessSpawn.h"
#include "audiofile/WavWriter.h"

namespace headset::alsatest {

namespace {

// Takes the first of three fixed directories that holds an executable of that name; when none
// does, it returns the bare name, and haveTool reads the missing leading slash as absent.
std::string toolPath(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
}

} // namespace

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is checked before the deadline, so one that already holds returns at once;
    // once the deadline has passed, it is checked one more time before false is returned.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void AlsaFixture::SetUp() {
    // A failed assertion here returns from SetUp with host_ still null, and TearDown checks for
    // that.
    ASSERT_FALSE(folder_.path().empty());
    // The system's configuration first (it defines plug's converters), then
    // this build's velorcn PCMs, whose type names the module in the build tree.
    ::setenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" VELORCN_BUILD_CONF, 1);
    ::setenv("VELORCN_RUNTIME_DIR", runtimeDir().c_str(), 1);
    // The host and the environment variable set above share runtimeDir, so the plug-in and the
    // host meet there; the host's state goes in the folder's state subdirectory.
    host_ = std::make_unique<realhost::RealHostProcess>(folder_.path() + "/state", runtimeDir());
}

void AlsaFixture::TearDown() {
    if (host_ && host_->pid() > 0) host_->stopWith(SIGTERM);
}

void AlsaFixture::startHost(const std::vector<std::string>& options) { ASSERT_TRUE(host_->start(options)) << host_->log(); }

int AlsaFixture::stopHost() { return host_->stopWith(SIGTERM); }

ToolResult AlsaFixture::velorctl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--runtime-dir", runtimeDir()};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runTool(VELORCTL_PATH, all);
}

bool AlsaFixture::haveTool(const std::string& name) { return toolPath(name).front() == '/'; }

ToolResult AlsaFixture::tool(const std::string& name, const std::vector<std::string>& args) {
    return testsupport::runTool(toolPath(name), args);
}

pid_t AlsaFixture::spawn(const std::string& name, const std::vector<std::string>& args, const std::string& log) {
    return testsupport::spawnProcessLogged(toolPath(name), args, log);
}

int AlsaFixture::reap(pid_t pid) {
    int status = 0;
    // Blocks until the child ends; a failed wait, or a child ended by a signal, gives -1 instead
    // of an exit code.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string AlsaFixture::writeWav(const std::string& name, const std::vector<int16_t>& samples, uint32_t rate,
                                  uint32_t channels) {
    const std::string path = folder_.path() + "/" + name;
    audiofile::WavWriter w;
    EXPECT_TRUE(w.open(path, rate, static_cast<uint16_t>(channels)));
    // The frame count is the sample count divided by channels, so any partial frame at the end is
    // dropped; 9 samples in stereo write 4 frames. EXPECT rather than ASSERT still returns the
    // path after a failed write.
    EXPECT_TRUE(w.write(samples.data(), static_cast<uint32_t>(samples.size() / channels)));
    EXPECT_TRUE(w.close());
    return path;
}

} // namespace headset::alsatest
