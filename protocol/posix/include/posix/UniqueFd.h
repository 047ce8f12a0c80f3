#pragma once
// One owned file descriptor: closed when its owner goes, handed on by move.
//
// Every socket, eventfd, epoll set, lock file and pipe end the project opens
// lives in one of these, so no error path or early return can leak one and
// nothing closes a descriptor twice. A descriptor that is given to an API
// which then owns it leaves through release().
//
// Not for the real-time threads' hot path: reset() and the destructor call
// close(), which may block on a socket with unsent data.
#include <unistd.h>

#include <utility>

namespace headset::posix {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it: the caller owns it now.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

    // Closes what is held (if anything) and takes fd in its place.
    void reset(int fd = -1) noexcept {
        const int old = std::exchange(fd_, fd);
        if (old >= 0 && old != fd) ::close(old);
    }

private:
    int fd_ = -1;
};

} // namespace headset::posix
