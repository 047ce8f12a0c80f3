/*
 * Runs the driver host as a child process with its output in a log file, then waits for the
 * "ready: " line it prints and keeps the folder that line names. The default constructor places
 * the state and runtime folders inside a TempFolder member. If that folder could not be made, both
 * stay empty and start() refuses. stopWith signals the child and reaps it, and falls back to
 * SIGKILL if the child does not end. The destructor runs stopWith for a host still running, then
 * clears the application's runtime-folder override. velorctl and mixer run the control tool
 * against the same runtime folder.
 */
#include "RealHostProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ProcessSpawn.h"
#if REALHOST_POINTS_APP_PLATFORM
#include "platform/RuntimeDirectory.h"
#endif

namespace headset::realhost {

namespace {

// Sets the runtime directory override only in builds that link the application's platform layer,
// so application code in this test process finds the host's device; otherwise the call does
// nothing.
void pointApplicationAt([[maybe_unused]] const std::string& runtimeFolder) {
#if REALHOST_POINTS_APP_PLATFORM
    platform::RuntimeDirectory::setOverride(runtimeFolder);
#endif
}

} // namespace

// After the deadline the condition is checked once more, so a change during the last sleep still
// counts; a 0 ms timeout evaluates it twice before returning.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// mkdtemp rewrites the XXXXXX in place, so on success pattern holds the created name; on failure
// path_ stays empty and the destructor removes nothing.
TempFolder::TempFolder() {
    char pattern[] = "/tmp/realhost-XXXXXX";
    path_ = ::mkdtemp(pattern) ? pattern : "";
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

RealHostProcess::RealHostProcess() {
    if (own_.path().empty()) return; // start() fails
    state_ = own_.path() + "/state";
    runtime_ = own_.path() + "/run";
}

RealHostProcess::RealHostProcess(std::string stateFolder, std::string runtimeFolder)
    : state_(std::move(stateFolder)), runtime_(std::move(runtimeFolder)) {}

RealHostProcess::~RealHostProcess() {
    if (pid_ > 0) stopWith(SIGTERM);
    pointApplicationAt("");
}

std::string RealHostProcess::executable() { return VELORCN_HOST_PATH; }

testsupport::ToolResult RealHostProcess::velorctl(std::vector<std::string> args) const {
#ifdef REALHOST_VELORCTL_PATH
    // The runtime folder goes before the caller's arguments, so velorctl({"mixer"}) runs as
    // `velorctl --runtime-dir <run> mixer`.
    args.insert(args.begin(), {"--runtime-dir", runtime_});
    return testsupport::runTool(REALHOST_VELORCTL_PATH, args);
#else
    return {}; // a build without velorctl: the call fails
#endif
}

// Reads whitespace-separated name/value pairs: output "volume 40\nmute 0" gives {mute: 0, volume:
// 40}. Parsing stops at the first name not followed by an integer, a repeated name keeps its last
// value, and a failed tool gives empty output and so an empty map.
std::map<std::string, int> RealHostProcess::mixer() const {
    const testsupport::ToolResult result = velorctl({"mixer"});
    std::map<std::string, int> words;
    std::istringstream lines(result.output);
    std::string name;
    int value = 0;
    while (lines >> name >> value) words[name] = value;
    return words;
}

bool RealHostProcess::start(const std::vector<std::string>& extraOptions) {
    // Refuses a second start while a child is running, and the folder-less case from a failed
    // TempFolder.
    if (pid_ > 0 || state_.empty() || runtime_.empty()) return false;
    std::error_code ignored;
    std::filesystem::create_directories(runtime_, ignored);
    std::filesystem::create_directories(state_, ignored);
    std::vector<std::string> args = {"--runtime-dir", runtime_, "--state-dir", state_};
    args.insert(args.end(), extraOptions.begin(), extraOptions.end());
    // Output goes to a file, never to a pipe nobody drains.
    pid_ = testsupport::spawnProcessLogged(VELORCN_HOST_PATH, args, logPath());
    if (pid_ < 0) return false;
    pointApplicationAt(runtime_);
    ready_.clear();
    bool exited = false;
    // The whole log is reread on each poll. The ready folder is the text between "ready: " and the
    // next newline, so a half-written line keeps the loop waiting. A child that exits first is
    // reaped here and ends the wait early.
    waitFor(
        [&] {
            const std::string text = log();
            const size_t at = text.find("ready: ");
            const size_t end = at == std::string::npos ? std::string::npos : text.find('\n', at);
            if (end != std::string::npos) {
                // 7 is the length of "ready: ".
                ready_ = text.substr(at + 7, end - at - 7);
                return true;
            }
            exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            return exited;
        },
        std::chrono::seconds(15));
    // A reaped child must not be signalled or waited on again. On a timeout with no ready line the
    // child is still running and pid_ stays set, so the destructor still terminates it.
    if (exited) pid_ = -1;
    return !ready_.empty();
}

int RealHostProcess::stopWith(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    // The host gets 5 s to end after the signal before SIGKILL; if even the blocking wait fails,
    // the status reported is -1.
    if (!waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        if (::waitpid(pid_, &status, 0) != pid_) status = -1;
    }
    pid_ = -1;
    return status;
}

bool RealHostProcess::stop() {
    const int status = stopWith(SIGTERM);
    // A host ended by a signal, including the SIGKILL fallback, counts as a failure, as does any
    // nonzero exit code.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the whole log file on each call; start() polls it this way until the ready line appears.
std::string RealHostProcess::log() const {
    std::ifstream in(logPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace headset::realhost
