#pragma once
// Starting the program when the user logs in. Where Windows keeps a value
// under the user's Run key, a Linux session reads desktop entries from
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart): the entry
// "<name>.desktop" there stands for the value of that name. An entry that
// exists, whatever it holds, counts as switched on.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace headset::platform {

class AutostartEntry {
public:
    // The entry name in the user's autostart folder, as the environment
    // names that folder now.
    explicit AutostartEntry(std::string_view name);
    AutostartEntry(std::string_view name, std::filesystem::path folder);

    // $XDG_CONFIG_HOME/autostart when that variable holds an absolute path,
    // else $HOME/.config/autostart.
    static std::filesystem::path userFolder();

    const std::filesystem::path& file() const { return file_; }
    bool exists() const;

    // Writes the entry so that the session starts executable (an absolute
    // path) with one argument. The file is replaced whole through a
    // temporary file beside it. Returns an error text, empty on success.
    std::string write(const std::filesystem::path& executable, std::string_view argument) const;
    // Removes the entry; an entry that is not there is no error. Returns an
    // error text, empty on success.
    std::string remove() const;

    // The Exec value of such an entry: the executable's path in double
    // quotes, a space, the argument quoted only when it needs it; with the
    // escapes of the desktop entry format applied. No value for paths and
    // arguments a desktop entry cannot carry (relative paths, control
    // characters, text that is not UTF-8).
    static std::optional<std::string> execValue(const std::filesystem::path& executable, std::string_view argument);

private:
    std::string name_;
    std::filesystem::path file_;
};

} // namespace headset::platform
