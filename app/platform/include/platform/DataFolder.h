#pragma once
// The application's data files ("imgs", "img2", "setting", "effect", ...) lie
// beside its executable. An installed copy is read-only for its users, so
// files the application writes go to a per-user folder of the same layout
// ($XDG_DATA_HOME/vazez-app, else ~/.local/share/vazez-app), which is read
// first. A relative path such as "setting/lang-set.xml" therefore names one
// file of the user's view: the per-user copy when it exists, else the
// installed one.
#include <filesystem>
#include <string_view>

namespace headset::platform {

class DataFolder {
public:
    DataFolder(std::filesystem::path installed, std::filesystem::path perUser);

    // The folder of the running executable and the user's overlay.
    static DataFolder forThisProgram();

    // The folders the application uses: forThisProgram() unless replaced
    // (tests, a relocated run). Message thread only.
    static DataFolder application();
    static void setApplication(const DataFolder& folders);
    static void resetApplication();

    // The file to read for a relative path: the per-user copy when it exists,
    // else the installed one (which may not exist either).
    std::filesystem::path toRead(std::string_view relative) const;
    // Where a write of that path goes: always the per-user copy. Its parent
    // folders are created; on failure the path is still returned and the
    // write itself fails.
    std::filesystem::path toWrite(std::string_view relative) const;

    const std::filesystem::path& installed() const { return installed_; }
    const std::filesystem::path& perUser() const { return perUser_; }

private:
    std::filesystem::path installed_;
    std::filesystem::path perUser_;
};

} // namespace headset::platform
