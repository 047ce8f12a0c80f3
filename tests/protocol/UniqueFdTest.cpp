// The owned descriptor closes what it holds exactly once: on destruction,
// on reset, on a move-assign over it, and never after release().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "posix/UniqueFd.h"

using namespace headset;

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A fresh descriptor nobody else holds.
int newDescriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesExactlyWhatItOwns) {
    const struct {
        const char* what;
        // Given the raw descriptor, does something and says whether the
        // descriptor must still be open afterwards.
        std::function<bool(int)> run;
    } cases[] = {
        {"destruction closes", [](int fd) { { posix::UniqueFd owner(fd); } return false; }},
        {"reset closes", [](int fd) { posix::UniqueFd owner(fd); owner.reset(); return owner.valid(); }},
        {"reset to the same descriptor keeps it",
         [](int fd) {
             posix::UniqueFd owner(fd);
             owner.reset(fd);
             return isOpen(fd) && owner.release() == fd;
         }},
        {"release hands it over open",
         [](int fd) {
             posix::UniqueFd owner(fd);
             EXPECT_EQ(owner.release(), fd);
             EXPECT_FALSE(owner.valid());
             return true;
         }},
        {"a move carries it, the source lets go",
         [](int fd) {
             posix::UniqueFd from(fd);
             posix::UniqueFd to(std::move(from));
             EXPECT_FALSE(from.valid());
             EXPECT_EQ(to.get(), fd);
             return isOpen(fd) && to.release() == fd;
         }},
        {"move-assign closes what the target held",
         [](int fd) {
             const int other = newDescriptor();
             posix::UniqueFd target(fd);
             target = posix::UniqueFd(other);
             EXPECT_EQ(target.get(), other);
             return false;
         }},
    };
    for (const auto& c : cases) {
        const int fd = newDescriptor();
        ASSERT_GE(fd, 0);
        const bool mustBeOpen = c.run(fd);
        EXPECT_EQ(isOpen(fd), mustBeOpen) << c.what;
        if (isOpen(fd)) ::close(fd);
    }
}

} // namespace
