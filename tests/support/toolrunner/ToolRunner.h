#pragma once
// Runs a command-line tool (velorctl) to completion: its exit code and what
// it printed on standard output and error.
#include <string>
#include <vector>

namespace headset::testsupport {

struct ToolResult {
    int exitCode = -1;
    std::string output;
};

ToolResult runTool(const std::string& program, const std::vector<std::string>& args);

} // namespace headset::testsupport
