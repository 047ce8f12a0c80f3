/*
 * Backs registry keys with one text file each in the state directory, cached in memory by
 * lower-cased path under one mutex. openKey, keyExists, query and set all go through loadLocked,
 * which returns the cached key or parses its file and can create it. set changes the cached value,
 * then rewrites the whole file through storeLocked and undoes the change if that write fails. Each
 * write goes to a temporary file that is then renamed over the old one.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/KernelLog.h"
#include "kernel/Registry.h"

// One text file per key:
//   velorcn-registry 1
//   key <path>
//   dword <name> <decimal>
//   sz <name> <text>
//   bin <name> <hex>
// Names, paths and texts are percent-escaped so that every field is one
// token. A file that does not parse is moved aside (never overwritten) and
// the values that did parse are kept.

namespace headset::kernel {

using protocol::NtStatus;

namespace {

// A file whose first line differs from this is treated as damaged.
constexpr const char* kMagic = "velorcn-registry 1";

// Lowers ASCII letters byte by byte; this gives the canonical form of paths and the map key of
// value names.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool plainChar(unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; }

// For file names only [A-Za-z0-9._-] survive, so \a\b becomes %5Ca%5Cb. Inside files, printable
// ASCII other than space and '%' is kept, so each field is one token without whitespace.
std::string escape(std::string_view s, bool forFileName) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        const bool keep = forFileName ? plainChar(c) : (c > 0x20 && c < 0x7F && c != '%');
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fails on a '%' that is not followed by two hex digits, for example a trailing "%4".
bool unescape(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return false;
        const int h = hexValue(s[i + 1]), l = hexValue(s[i + 2]);
        if (h < 0 || l < 0) return false;
        out += static_cast<char>(h * 16 + l);
        i += 2;
    }
    return true;
}

// Gives the name as written and a typed value. It returns false for too few or too many tokens, an
// empty or badly escaped name, an unknown kind, or data that does not fit the kind.
bool parseLine(const std::string& line, std::string& name, RegistryValue& value) {
    std::istringstream in(line);
    std::string kind, rawName, rawData;
    if (!(in >> kind >> rawName)) return false;
    in >> rawData; // may be empty for an empty string or binary value
    std::string extra;
    if (in >> extra) return false;
    if (!unescape(rawName, name) || name.empty()) return false;
    if (kind == "dword") {
        // At most ten digits, then checked against 32 bits: 4294967295 passes and 4294967296
        // fails. The bytes are stored little-endian.
        if (rawData.empty() || rawData.size() > 10) return false;
        uint64_t v = 0;
        for (char c : rawData) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        if (v > 0xFFFFFFFFull) return false;
        value.type = RegistryValueType::Dword;
        value.data.resize(4);
        for (int i = 0; i < 4; ++i) value.data[i] = static_cast<uint8_t>(v >> (8 * i));
        return true;
    }
    if (kind == "sz") {
        std::string text;
        if (!unescape(rawData, text)) return false;
        value.type = RegistryValueType::String;
        value.data.assign(text.begin(), text.end());
        return true;
    }
    if (kind == "bin") {
        // Two hex digits make one byte, so an odd count is damage; an empty field gives an empty
        // value.
        if (rawData.size() % 2) return false;
        value.type = RegistryValueType::Binary;
        value.data.clear();
        for (size_t i = 0; i < rawData.size(); i += 2) {
            const int h = hexValue(rawData[i]), l = hexValue(rawData[i + 1]);
            if (h < 0 || l < 0) return false;
            value.data.push_back(static_cast<uint8_t>(h * 16 + l));
        }
        return true;
    }
    return false;
}

} // namespace

// Errors are ignored here; they show up later as failed opens and writes.
RegistryHive::RegistryHive(std::string stateDirectory) : directory_(std::move(stateDirectory)) {
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
}

// Directory /s and path \a\b give /s/%5Ca%5Cb.reg.
std::string RegistryHive::fileFor(const std::string& canonicalPath) const {
    return directory_ + "/" + escape(canonicalPath, true) + ".reg";
}

// Needs mutex_ held. Without a readable file it returns nullptr unless create is set. In that case
// an empty key is cached and written, and it is dropped from the cache again if the write fails.
RegistryHive::Key* RegistryHive::loadLocked(const std::string& canonicalPath, bool create) {
    if (auto it = cache_.find(canonicalPath); it != cache_.end()) return &it->second;
    const std::string file = fileFor(canonicalPath);
    std::ifstream in(file);
    if (!in) {
        if (!create) return nullptr;
        Key& key = cache_[canonicalPath];
        key.path = canonicalPath;
        if (!storeLocked(key)) {
            cache_.erase(canonicalPath);
            return nullptr;
        }
        return &key;
    }
    Key key;
    key.path = canonicalPath;
    std::string line;
    // A bad header marks the file damaged, but the lines after it are still read.
    bool damaged = !std::getline(in, line) || line != kMagic;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // The key line is skipped; the path comes from the lookup, not from the file.
        if (line.rfind("key ", 0) == 0) continue;
        std::string name;
        RegistryValue value;
        if (!parseLine(line, name, value)) {
            damaged = true;
            continue;
        }
        // A later line with the same name, in any case, replaces the earlier one.
        key.values[lower(name)] = NamedValue{name, std::move(value)};
    }
    in.close();
    if (damaged) {
        // Keep the damaged file for inspection and start from what parsed.
        std::string aside = file + ".damaged";
        // Takes the first free name: .damaged, then .damaged.1, .damaged.2 and so on.
        for (int n = 1; std::filesystem::exists(aside); ++n) aside = file + ".damaged." + std::to_string(n);
        std::error_code ec;
        std::filesystem::rename(file, aside, ec);
        kernelLog(LogLevel::Error, "registry key file %s is damaged; kept as %s, %zu values recovered", file.c_str(),
                  aside.c_str(), key.values.size());
        // What parsed is cached and written back under the original name. A failed write is
        // ignored here, so the key still works from memory.
        cache_[canonicalPath] = key;
        storeLocked(cache_[canonicalPath]);
        return &cache_[canonicalPath];
    }
    return &(cache_[canonicalPath] = std::move(key));
}

// Returns false on forced failure, a temporary file that cannot be opened, a stream error or a
// failed rename. Values come out in lower-case name order, each under the name first written.
bool RegistryHive::storeLocked(const Key& key) {
    if (writesFail_) return false;
    const std::string file = fileFor(key.path);
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) return false;
        out << kMagic << "\nkey " << escape(key.path, false) << "\n";
        for (const auto& [lowerName, nv] : key.values) {
            const auto& v = nv.value;
            switch (v.type) {
                case RegistryValueType::Dword: {
                    uint32_t d = 0;
                    // Shorter data is padded with zeros, so bytes 01 02 give 513; bytes past four
                    // are not written.
                    for (size_t i = 0; i < 4 && i < v.data.size(); ++i) d |= static_cast<uint32_t>(v.data[i]) << (8 * i);
                    out << "dword " << escape(nv.name, false) << ' ' << d << '\n';
                    break;
                }
                case RegistryValueType::String:
                    out << "sz " << escape(nv.name, false) << ' '
                        << escape(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size()), false)
                        << '\n';
                    break;
                case RegistryValueType::Binary: {
                    static const char hex[] = "0123456789ABCDEF";
                    out << "bin " << escape(nv.name, false) << ' ';
                    // Upper-case hex pairs, which hexValue reads back.
                    for (uint8_t b : v.data) out << hex[b >> 4] << hex[b & 15];
                    out << '\n';
                    break;
                }
            }
        }
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

// A failed load means AccessDenied when creating, since only the write can fail then, and
// ObjectNameNotFound otherwise. The key returned holds the lower-cased path.
NtStatus RegistryHive::openKey(std::string_view path, bool create, std::unique_ptr<RegistryKey>& out) {
    if (path.empty()) return NtStatus::InvalidParameter;
    const std::string canonical = lower(path);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loadLocked(canonical, create)) return create ? NtStatus::AccessDenied : NtStatus::ObjectNameNotFound;
    out.reset(new RegistryKey(*this, canonical));
    return NtStatus::Success;
}

// This can load and cache the key, and it moves a damaged file aside.
bool RegistryHive::keyExists(std::string_view path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return loadLocked(lower(path), false) != nullptr;
}

NtStatus RegistryHive::query(const std::string& path, std::string_view name, RegistryValue& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    Key* key = loadLocked(path, false);
    if (!key) return NtStatus::ObjectNameNotFound;
    // Names compare case-insensitively: "Volume" and "VOLUME" find the same value.
    auto it = key->values.find(lower(name));
    if (it == key->values.end()) return NtStatus::ObjectNameNotFound;
    out = it->second.value;
    return NtStatus::Success;
}

// Creates the key if it is missing. An existing value keeps its first spelling, so setting
// "volume" after "Volume" still stores it as "Volume". The old entry is saved so a failed store
// can put it back.
NtStatus RegistryHive::set(const std::string& path, std::string_view name, RegistryValue value) {
    if (name.empty()) return NtStatus::InvalidParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    Key* key = loadLocked(path, true);
    if (!key) return NtStatus::AccessDenied;
    const std::string k = lower(name);
    auto previous = key->values.find(k);
    const bool had = previous != key->values.end();
    NamedValue before = had ? previous->second : NamedValue{};
    key->values[k] = NamedValue{had ? before.name : std::string(name), std::move(value)};
    if (!storeLocked(*key)) {
        // Keep memory and file in agreement: the write did not happen.
        if (had)
            key->values[k] = std::move(before);
        else
            key->values.erase(k);
        return NtStatus::AccessDenied;
    }
    return NtStatus::Success;
}

// Text after the last backslash, lower-case because keys hold canonical paths; the whole path when
// there is no backslash.
std::string RegistryKey::name() const {
    const auto slash = path_.find_last_of('\\');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

NtStatus RegistryKey::queryValue(std::string_view name, RegistryValue& out) const {
    return hive_.query(path_, name, out);
}

NtStatus RegistryKey::setValue(std::string_view name, RegistryValueType type, const void* data, size_t size) {
    RegistryValue v;
    v.type = type;
    const auto* bytes = static_cast<const uint8_t*>(data);
    v.data.assign(bytes, bytes + size);
    return hive_.set(path_, name, std::move(v));
}

// Little-endian, matching parseLine and storeLocked: 0x01020304 is stored as 04 03 02 01.
NtStatus RegistryKey::setDword(std::string_view name, uint32_t value) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
    return setValue(name, RegistryValueType::Dword, b, 4);
}

// Stored without a terminating zero; the length is the view's size.
NtStatus RegistryKey::setString(std::string_view name, std::string_view value) {
    return setValue(name, RegistryValueType::String, value.data(), value.size());
}

} // namespace headset::kernel
