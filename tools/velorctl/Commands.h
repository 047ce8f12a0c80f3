#pragma once
// The velorctl commands: each takes its own arguments (after the command
// name) and returns an exit code (Session.h).
#include <span>
#include <string>
#include <vector>

#include "Session.h"

namespace headset::velorctl {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage; // its arguments
    const char* help;  // one line on what it does
    int (*run)(Session& session, const Args& args);
};

std::span<const Command> commands();

// Parsing helpers shared by the commands.
bool parseU32(const std::string& text, uint32_t& out); // decimal or 0x hex; negative wraps as the driver reads it
int usageError(const Command& command, const char* problem);

int runDevices(Session& s, const Args& a);
int runState(Session& s, const Args& a);
int runMixer(Session& s, const Args& a);
int runSet(Session& s, const Args& a);
int runVendorRead(Session& s, const Args& a);
int runMatrix(Session& s, const Args& a);
int runRaw(Session& s, const Args& a);
int runPlay(Session& s, const Args& a);
int runRecord(Session& s, const Args& a);
int runUnplug(Session& s, const Args& a);
int runReplug(Session& s, const Args& a);

} // namespace headset::velorctl
