#pragma once
// The system's request to end the program (SIGTERM at log-off or shutdown,
// SIGINT, SIGHUP when the terminal goes away), turned into a call on a
// thread of our own so the program can quit the way its own exit does and
// write what it still holds. While an object of this class lives it owns
// those signals' handlers; one object at a time.
#include <functional>
#include <thread>

#include "posix/UniqueFd.h"

namespace headset::platform {

class TerminationRequest {
public:
    explicit TerminationRequest(std::function<void()> onRequest);
    // Puts the default handlers back.
    ~TerminationRequest();
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

private:
    void watch();

    std::function<void()> onRequest_;
    posix::UniqueFd readEnd_;  // the watching thread reads what the handler wrote
    posix::UniqueFd writeEnd_; // written by the signal handler and the destructor
    std::thread thread_;
};

} // namespace headset::platform
