/*
 * Checks two strings for equality with only ASCII A-Z folded to lower case; other bytes, UTF-8
 * included, must match exactly.
 */
#include "platform/TextCompare.h"

namespace headset::platform {
namespace {
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

} // namespace headset::platform
