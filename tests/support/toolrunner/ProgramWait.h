#pragma once
// What tests that drive whole programs (the application, the host) wait on:
// a program's effect seen from outside (a file it writes, a window it maps),
// looked for every 20 ms until it shows or the time is up.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/types.h>

namespace headset::testsupport {

// The whole file, or "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// True as soon as condition() holds; false when timeout passes first.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Waits for pid to end by itself within timeout, else kills it; pid becomes
// -1. The exit code, or -1 when it had to be killed or did not exit.
int waitForExit(pid_t& pid, std::chrono::milliseconds timeout);

// A home, runtime folder and data overlay under root for the program under
// test (its settings, instance socket and what it writes), and the host's
// runtime folder where the program looks for published devices.
void usePrivateUserFolders(const std::string& root, const std::string& hostRuntimeFolder);

} // namespace headset::testsupport
