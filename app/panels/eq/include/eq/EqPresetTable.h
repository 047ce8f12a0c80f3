#pragma once
// The factory presets of the equaliser: six rows of 15 band gains in dB,
// named after the preset file's elements. The page applies "game", "pro" and
// "primary"; the other three are read and held.
#include <array>
#include <cstdint>
#include <string_view>

namespace headset::eq {

struct EqPresetTable {
    static constexpr int bandCount = 15;
    static constexpr int rowCount = 6;
    static constexpr std::array<std::string_view, rowCount> rowNames{"game", "pro", "primary", "rock", "popular", "bass"};

    using Row = std::array<int32_t, bandCount>;
    std::array<Row, rowCount> rows{};

    // Index of a row name (exact, lower case), or -1.
    static int rowIndex(std::string_view name);

    bool operator==(const EqPresetTable&) const = default;
};

} // namespace headset::eq
