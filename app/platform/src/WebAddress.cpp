#include "platform/WebAddress.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace headset::platform {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

} // namespace

bool isOpenableWebAddress(std::string_view address) {
    std::string_view rest;
    if (startsWithNoCase(address, "https://"))
        rest = address.substr(8);
    else if (startsWithNoCase(address, "http://"))
        rest = address.substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/') return false;
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string openWebAddress(std::string_view address, const char* opener) {
    if (!isOpenableWebAddress(address)) return "not a web address: \"" + std::string(address) + "\"";

    // Everything the children need is made before fork: after it only
    // async-signal-safe calls.
    const std::string argument(address);
    char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(argument.c_str()), nullptr};

    // The middle child starts the opener and leaves at once, so the opener
    // belongs to init and never lingers as our zombie.
    const pid_t middle = ::fork();
    if (middle < 0) return "cannot start the web browser";
    if (middle == 0) {
        ::setsid();
        if (::fork() == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                ::dup2(devNull, 0);
                ::dup2(devNull, 1);
            }
            ::execvp(opener, argv);
            ::_exit(127);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    return {};
}

} // namespace headset::platform
