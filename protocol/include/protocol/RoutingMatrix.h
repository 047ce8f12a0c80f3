#pragma once
// The 18 x 18 routing matrix: rows are destination channels, columns source
// channels, a nonzero word adds that source channel into that destination.
#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/WireBuffer.h"

namespace headset::protocol {

constexpr size_t kMatrixSize = 18;
constexpr size_t kMatrixBytes = kMatrixSize * kMatrixSize * 4; // 1296
static_assert(kMatrixBytes == 1296);

// Column groups (sources) and row groups (destinations), six channels each.
constexpr size_t SRC_RENDER = 0;
constexpr size_t SRC_ASIO = 6;
constexpr size_t SRC_MIC = 12;
constexpr size_t DST_CAPTURE = 0;
constexpr size_t DST_ASIO = 6;
constexpr size_t DST_HEADPHONE = 12;

struct RoutingMatrix {
    std::array<uint32_t, kMatrixSize * kMatrixSize> words{};

    uint32_t& at(size_t row, size_t column) { return words[kMatrixSize * row + column]; }
    uint32_t at(size_t row, size_t column) const { return words[kMatrixSize * row + column]; }
    void clear() { words.fill(0); }

    bool encode(WireWriter& out, size_t offset) const {
        if (!out.has(offset, kMatrixBytes)) return false;
        for (size_t i = 0; i < words.size(); ++i) out.u32(offset + 4 * i, words[i]);
        return true;
    }
    bool decode(const WireReader& in, size_t offset) {
        if (!in.has(offset, kMatrixBytes)) return false;
        for (size_t i = 0; i < words.size(); ++i) in.u32(offset + 4 * i, words[i]);
        return true;
    }
    bool operator==(const RoutingMatrix&) const = default;
};

} // namespace headset::protocol
