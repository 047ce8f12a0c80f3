#pragma once
// One running copy of a program per user. The first copy holds an exclusive
// lock on "<folder>/<name>.lock" for its whole run and listens on the Unix
// socket "<folder>/<name>.sock"; a later copy finds the lock taken, connects,
// hands over its command line and waits for the first copy's receipt. The
// folder is the user's runtime folder ($XDG_RUNTIME_DIR), private to the
// user; without one, a folder /tmp/<name>-<uid> that this user owns and
// nobody else may enter. Connections from another user are refused.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "posix/UniqueFd.h"

namespace headset::platform {

class SingleInstance {
public:
    // Command lines longer than this are cut; the receiver only learns that a
    // copy started.
    static constexpr size_t maxCommandLineBytes = 64 * 1024;

    // The user's runtime folder, or the private fallback (created). Empty
    // when neither is usable.
    static std::string defaultFolder(const std::string& name);

    SingleInstance(std::string folder, std::string name);
    // Stops listening; the first copy removes its socket, and its lock ends.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim {
        first,      // this copy runs; call listen()
        handedOver, // another copy runs and has the command line
        failed,     // another copy holds the lock but took nothing
    };
    // Takes the lock, or hands commandLine to the copy that holds it
    // (retrying for about two seconds while that copy starts listening).
    Claim claim(const std::string& commandLine);
    // error text of the last failure (empty when none)
    const std::string& error() const { return error_; }

    // First copy only: runs onCommandLine on a thread of its own for every
    // later copy's command line, until destruction.
    void listen(std::function<void(const std::string&)> onCommandLine);

    std::string socketPath() const;

private:
    void serve();
    bool handOver(const std::string& commandLine);

    std::string folder_;
    std::string name_;
    std::string error_;
    posix::UniqueFd lockFd_;
    posix::UniqueFd listenFd_;
    posix::UniqueFd wakeFd_;
    std::function<void(const std::string&)> onCommandLine_;
    std::thread thread_;
};

} // namespace headset::platform
