/*
 * Makes a program run once per user: the first copy holds an exclusive flock on a lock file and
 * listens on a Unix socket beside it, and each later copy fails the lock, sends its command line
 * to that socket and waits for a one-byte receipt. listen runs a thread that accepts these
 * connections and hands each command line to a callback; the destructor wakes that thread through
 * an eventfd, joins it, removes the socket and drops the lock last.
 */
#include "platform/SingleInstance.h"
#include "platform/ThreadName.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace headset::platform {
namespace {

// 200 attempts 10 ms apart give the first copy about two seconds to start listening.
constexpr int kHandOverAttempts = 200;   // 10 ms apart
constexpr int kReceiptTimeoutMs = 10000; // the first copy may still be starting up
constexpr int kPeerReadTimeoutMs = 1000;
constexpr char kReceipt = 'k';

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL, which the zeroed address supplies.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void setTimeout(int fd, int option, int milliseconds) {
    // Example: 1500 ms becomes 1 s and 500000 µs.
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

} // namespace

std::string SingleInstance::defaultFolder(const std::string& name) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') return runtime;
    // No runtime folder: a private one of our own in /tmp, accepted only when
    // it is a real folder that this user owns and nobody else may use.
    const std::string folder = "/tmp/" + name + "-" + std::to_string(geteuid());
    // mkdir's result is ignored: the lstat check below decides, and lstat does not follow a
    // symlink put in the folder's place.
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

SingleInstance::SingleInstance(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = write(wakeFd_.get(), &one, sizeof one);
        thread_.join();
    }
    wakeFd_.reset();
    if (listenFd_.valid()) {
        listenFd_.reset();
        unlink(socketPath().c_str());
    }
    lockFd_.reset(); // ends the lock
}

std::string SingleInstance::socketPath() const { return folder_ + "/" + name_ + ".sock"; }

SingleInstance::Claim SingleInstance::claim(const std::string& commandLine) {
    error_.clear();
    const std::string lockPath = folder_ + "/" + name_ + ".lock";
    // O_NOFOLLOW refuses a lock file that is a symlink.
    lockFd_.reset(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lockFd_) {
        // Without a lock there is no telling: run, rather than never start.
        error_ = systemError("lock file");
        return Claim::first;
    }
    // Another copy holds the lock, so this one hands over its command line instead of running.
    if (flock(lockFd_.get(), LOCK_EX | LOCK_NB) != 0) {
        lockFd_.reset();
        return handOver(commandLine) ? Claim::handedOver : Claim::failed;
    }

    // We run. A socket left by a copy that crashed is ours to replace: the
    // lock proves nobody listens on it.
    const std::string path = socketPath();
    sockaddr_un address{};
    // Without a socket this copy still runs; it just cannot receive hand-overs.
    if (!fillAddress(path, address)) {
        error_ = "socket path too long: " + path;
        return Claim::first;
    }
    unlink(path.c_str());
    listenFd_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listenFd_ || bind(listenFd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_.get(), 8) != 0) {
        error_ = systemError("instance socket");
        listenFd_.reset();
        return Claim::first;
    }
    // Only this user may connect; the server also checks the peer's user id.
    chmod(path.c_str(), 0600);
    return Claim::first;
}

bool SingleInstance::handOver(const std::string& commandLine) {
    sockaddr_un address{};
    if (!fillAddress(socketPath(), address)) {
        error_ = "socket path too long";
        return false;
    }
    for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
        const posix::UniqueFd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!socketFd) {
            error_ = systemError("socket");
            return false;
        }
        const int fd = socketFd.get();
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the first copy is not listening yet
            continue;
        }
        // Text beyond maxCommandLineBytes is dropped; a failed send stops sending, but the receipt
        // is still awaited.
        const std::string text = commandLine.substr(0, maxCommandLineBytes);
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        // Closing the write side ends the server's read loop at once instead of at its timeout.
        shutdown(fd, SHUT_WR);
        setTimeout(fd, SO_RCVTIMEO, kReceiptTimeoutMs);
        char receipt = 0;
        const bool received = recv(fd, &receipt, 1, 0) == 1 && receipt == kReceipt;
        if (!received) error_ = "the running copy gave no receipt";
        return received;
    }
    error_ = "the running copy does not listen on " + socketPath();
    return false;
}

void SingleInstance::listen(std::function<void(const std::string&)> onCommandLine) {
    // Does nothing without a listening socket or when already serving; the callback is stored
    // before the thread can use it.
    if (!listenFd_ || thread_.joinable()) return;
    wakeFd_.reset(eventfd(0, EFD_CLOEXEC));
    if (!wakeFd_) return;
    onCommandLine_ = std::move(onCommandLine);
    thread_ = std::thread([this] { serve(); });
    nameThread(thread_, "single-instance");
}

void SingleInstance::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A wake from the destructor ends the loop even if a connection is waiting.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const posix::UniqueFd peerFd(accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peerFd) continue;
        const int fd = peerFd.get();
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid())
            continue; // not this user's program
        // A peer that stalls costs at most the read timeout.
        setTimeout(fd, SO_RCVTIMEO, kPeerReadTimeoutMs);
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // Reading continues past the limit so the sender is drained, but only the first
            // maxCommandLineBytes are kept.
            if (text.size() < maxCommandLineBytes)
                text.append(buffer, std::min(static_cast<size_t>(n), maxCommandLineBytes - text.size()));
        }
        // The callback runs on this thread, and the sender gets its receipt only after it returns.
        onCommandLine_(text);
        const char receipt = kReceipt;
        [[maybe_unused]] auto n = send(fd, &receipt, 1, MSG_NOSIGNAL);
    }
}

} // namespace headset::platform
