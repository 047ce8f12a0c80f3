#pragma once
// Registry keys with typed values. A driver opens a key by its full path
// ("\Registry\Machine\System\...") and reads or writes named values; REG_DWORD
// and string values stay distinct, so a reader can tell them apart.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/NtStatus.h"

namespace headset::kernel {

enum class RegistryValueType : uint32_t {
    String = 1, // REG_SZ
    Binary = 3, // REG_BINARY
    Dword = 4,  // REG_DWORD, little-endian 32 bits
};

struct RegistryValue {
    RegistryValueType type = RegistryValueType::Binary;
    std::vector<uint8_t> data;
};

class RegistryHive;

// An open key. Writes go through to the hive at once.
class RegistryKey {
public:
    const std::string& path() const { return path_; }
    std::string name() const; // last path component

    // ObjectNameNotFound when the value does not exist.
    protocol::NtStatus queryValue(std::string_view name, RegistryValue& out) const;
    protocol::NtStatus setValue(std::string_view name, RegistryValueType type, const void* data, size_t size);
    protocol::NtStatus setDword(std::string_view name, uint32_t value);
    protocol::NtStatus setString(std::string_view name, std::string_view value);

private:
    friend class RegistryHive;
    RegistryKey(RegistryHive& hive, std::string path) : hive_(hive), path_(std::move(path)) {}
    RegistryHive& hive_;
    std::string path_;
};

// The store behind all keys. The Linux host keeps one file per key in a state
// directory; the file name is the key path with every character outside
// [A-Za-z0-9._-] escaped, so no key path can name a file outside it.
class RegistryHive {
public:
    explicit RegistryHive(std::string stateDirectory);

    // Paths compare case-insensitively, as the registry does.
    protocol::NtStatus openKey(std::string_view path, bool create, std::unique_ptr<RegistryKey>& out);
    bool keyExists(std::string_view path);
    const std::string& stateDirectory() const { return directory_; }

    // Makes the next writes fail (tests of "registry failures are ignored").
    void setWritesFail(bool fail) { writesFail_ = fail; }

private:
    friend class RegistryKey;
    struct NamedValue {
        std::string name; // as first written
        RegistryValue value;
    };
    struct Key {
        std::string path;
        std::map<std::string, NamedValue> values; // keyed by lower-case name
    };

    std::string fileFor(const std::string& canonicalPath) const;
    Key* loadLocked(const std::string& canonicalPath, bool create);
    bool storeLocked(const Key& key);

    protocol::NtStatus query(const std::string& path, std::string_view name, RegistryValue& out);
    protocol::NtStatus set(const std::string& path, std::string_view name, RegistryValue value);

    std::string directory_;
    std::mutex mutex_;
    std::map<std::string, Key> cache_; // keyed by canonical (lower-case) path
    bool writesFail_ = false;
};

} // namespace headset::kernel
