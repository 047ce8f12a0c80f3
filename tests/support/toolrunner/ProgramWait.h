#pragma once
// What tests that drive whole programs (the application, the host) wait on:
// a program's effect seen from outside (a file it writes, a window it maps),
// looked for every 20 ms until it shows or the time is up.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// The whole file, or "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// True as soon as condition() holds; false when timeout passes first.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace testsupport
