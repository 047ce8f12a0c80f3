/*
 * Answers whether an application icon of a given name exists in the hicolor theme, searching the
 * XDG data folders in order.
 */
#include "platform/IconTheme.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

namespace headset::platform {
namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The XDG data folders, in the order a theme lookup searches them.
std::vector<fs::path> dataFolders() {
    // Example: with XDG_DATA_HOME and XDG_DATA_DIRS unset and HOME=/home/u, the order is
    // /home/u/.local/share, /usr/local/share, /usr/share.
    std::vector<fs::path> folders;
    if (const auto home = environment("XDG_DATA_HOME"); !home.empty())
        folders.emplace_back(home);
    else if (const auto user = environment("HOME"); !user.empty())
        folders.emplace_back(fs::path(user) / ".local/share");
    auto shared = environment("XDG_DATA_DIRS");
    if (shared.empty()) shared = "/usr/local/share:/usr/share";
    std::istringstream list(shared);
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty()) folders.emplace_back(folder);
    return folders;
}

} // namespace

bool iconThemeHasIcon(const std::string& name) {
    // A name with a slash could reach outside the apps folder, so it is refused.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    for (const auto& folder : dataFolders()) {
        const fs::path theme = folder / "icons" / "hicolor";
        std::error_code error;
        // Each entry of hicolor is taken as a size folder; a theme folder that cannot be listed is
        // skipped rather than failing the search.
        for (fs::directory_iterator size(theme, error), end; !error && size != end; size.increment(error)) {
            for (const char* extension : {".png", ".svg"})
                if (fs::is_regular_file(size->path() / "apps" / (name + extension), error)) return true;
        }
    }
    return false;
}

} // namespace headset::platform
