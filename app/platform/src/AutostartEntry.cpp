/*
 * Writes and removes an autostart desktop entry named NAME.desktop, in the user's autostart folder
 * or a given one. write first builds the Exec value with execValue. It then stages the whole entry
 * in a temporary file beside the target and renames that file into place. A failed write or rename
 * removes the temporary. Both write and remove return an empty string on success and a message
 * naming the path on failure.
 */
#include "platform/AutostartEntry.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace headset::platform {
namespace {

namespace fs = std::filesystem;

// A desktop entry is UTF-8 text and its values hold no control characters.
bool isCarriable(std::string_view text) {
    // Walks one UTF-8 sequence per step: the lead byte sets how many continuation bytes follow,
    // 0xC0, 0xC1 and leads above 0xF4 are refused, and each continuation byte must match 10xxxxxx.
    // Tab and newline count as control characters too.
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // A sequence running past the end is refused: with size 2 and a lead of 0xE2 at index 0, 0
        // + 2 >= 2.
        if (i + static_cast<size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Characters the Exec key reserves: an argument holding any of them must be
// quoted.
bool needsQuotes(std::string_view argument) {
    // An empty argument is quoted so it still becomes an argument of its own.
    if (argument.empty()) return true;
    for (char c : argument) {
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) return true;
    }
    return false;
}

// Inside double quotes, '"', '`', '$' and '\' take a backslash.
std::string inDoubleQuotes(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        // Example: a$b becomes "a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The Exec value is then a string value of the entry, where '%' starts a
// field code ("%%" is a literal percent sign) and '\' starts an escape.
std::string asEntryValue(std::string_view command) {
    std::string out;
    for (char c : command) {
        // Runs on the already quoted command, so every quoting backslash is doubled again: an
        // argument 50% is written 50%%, and a path holding $ ends up with two backslashes before
        // it.
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

std::string describe(const std::error_code& error) { return error.message(); }

} // namespace

AutostartEntry::AutostartEntry(std::string_view name) : AutostartEntry(name, userFolder()) {}

AutostartEntry::AutostartEntry(std::string_view name, fs::path folder)
    : name_(name), file_(std::move(folder) / (std::string(name) + ".desktop")) {}

fs::path AutostartEntry::userFolder() {
    // A relative XDG_CONFIG_HOME is ignored and the HOME default is used instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
        return fs::path(xdg) / "autostart";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".config" / "autostart";
    return fs::path("/nonexistent-home/.config/autostart");
}

bool AutostartEntry::exists() const {
    std::error_code error;
    // Errors while checking count as absent rather than throwing.
    return fs::exists(file_, error);
}

std::optional<std::string> AutostartEntry::execValue(const fs::path& executable, std::string_view argument) {
    const std::string path = executable.string();
    // nullopt for a relative path or for either string failing isCarriable; write turns that into
    // a message.
    if (!executable.is_absolute() || !isCarriable(path) || !isCarriable(argument)) return std::nullopt;
    std::string command = inDoubleQuotes(path);
    command += ' ';
    command += needsQuotes(argument) ? inDoubleQuotes(argument) : std::string(argument);
    return asEntryValue(command);
}

std::string AutostartEntry::write(const fs::path& executable, std::string_view argument) const {
    const auto exec = execValue(executable, argument);
    if (!exec) return "the program's path \"" + executable.string() + "\" cannot be written into a desktop entry";

    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (error) return "cannot create " + file_.parent_path().string() + ": " + describe(error);

    // Named after the target plus the process id, so writers in different processes use different
    // temporaries.
    const fs::path temporary = file_.string() + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=" << asEntryValue(name_) << "\n"
            << "Exec=" << *exec << "\n"
            << "Terminal=false\n";
        out.flush();
        // The flush comes first so that a failed write shows in the stream state before the rename
        // is attempted.
        if (!out) {
            fs::remove(temporary, error);
            return "cannot write " + temporary.string();
        }
    }
    // Replaces an existing entry in one step.
    fs::rename(temporary, file_, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "cannot replace " + file_.string() + ": " + describe(error);
    }
    return {};
}

std::string AutostartEntry::remove() const {
    std::error_code error;
    // A missing file is not an error here, so removing an absent entry reports success.
    fs::remove(file_, error);
    if (error) return "cannot remove " + file_.string() + ": " + describe(error);
    return {};
}

} // namespace headset::platform
