/*
 * Resolves data files between two folders: the one holding the running executable and a per-user
 * folder under the XDG data home. toRead prefers a per-user copy when it exists, while toWrite
 * always points into the per-user folder. application hands out the folders set by setApplication
 * until resetApplication is called, and otherwise those of this program.
 */
#include "platform/DataFolder.h"

#include <cstdlib>
#include <optional>
#include <system_error>

namespace headset::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPerUserFolderName = "vazez-app";

std::optional<DataFolder>& replacement() {
    // One process-wide value, read and written without a lock.
    static std::optional<DataFolder> folders;
    return folders;
}

fs::path executableFolder() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    // Without /proc/self/exe the current directory is used, or an empty path if that fails too.
    if (error) return fs::current_path(error);
    return exe.parent_path();
}

fs::path userDataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".local" / "share";
    return fs::temp_directory_path();
}

} // namespace

DataFolder::DataFolder(fs::path installed, fs::path perUser)
    : installed_(std::move(installed)), perUser_(std::move(perUser)) {}

DataFolder DataFolder::forThisProgram() {
    return DataFolder(executableFolder(), userDataHome() / kPerUserFolderName);
}

DataFolder DataFolder::application() {
    if (replacement()) return *replacement();
    return forThisProgram();
}

void DataFolder::setApplication(const DataFolder& folders) { replacement() = folders; }

void DataFolder::resetApplication() { replacement().reset(); }

fs::path DataFolder::toRead(std::string_view relative) const {
    const fs::path userCopy = perUser_ / fs::path(relative);
    std::error_code error;
    if (fs::exists(userCopy, error)) return userCopy;
    return installed_ / fs::path(relative);
}

fs::path DataFolder::toWrite(std::string_view relative) const {
    const fs::path userCopy = perUser_ / fs::path(relative);
    std::error_code error;
    // Errors are ignored; opening the returned path is where a failure shows.
    fs::create_directories(userCopy.parent_path(), error);
    return userCopy;
}

} // namespace headset::platform
