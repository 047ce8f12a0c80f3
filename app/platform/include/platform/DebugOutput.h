#pragma once
// Text for a developer watching the process, the debugger-output channel.
// By default it goes to standard error only when VELORCN_DEBUG is set, so a
// user never sees it; a sink can take it instead (tests, a log window).
namespace headset::platform {

using DebugSink = void (*)(const char* text, void* context);

void debugOutput(const char* text);
// nullptr restores the default.
void setDebugSink(DebugSink sink, void* context);

} // namespace headset::platform
