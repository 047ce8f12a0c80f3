#pragma once
// Bilinear interpolation in a row-major table at fractional coordinates.
// Coordinates are clamped to the table (a NaN reads the first cell), so a bad
// sample can never send a lookup outside the table.
#include <cstdint>

namespace headset::upmix {

struct GridCell {
    uint32_t row;
    uint32_t col;
    float rowFraction;
    float colFraction;
};

// Integer parts are limited to maxIndex = rows - 2 (columns - 2), so the cell
// always has a right and lower neighbour; the fraction then reaches 1.
inline GridCell gridCell(float rowCoord, float colCoord, uint32_t maxRow, uint32_t maxCol) {
    const float r = rowCoord > 0.0f ? (rowCoord < maxRow + 1.0f ? rowCoord : maxRow + 1.0f) : 0.0f;
    const float c = colCoord > 0.0f ? (colCoord < maxCol + 1.0f ? colCoord : maxCol + 1.0f) : 0.0f;
    uint32_t ri = static_cast<uint32_t>(r);
    uint32_t ci = static_cast<uint32_t>(c);
    ri = ri < maxRow ? ri : maxRow;
    ci = ci < maxCol ? ci : maxCol;
    return {ri, ci, r - static_cast<float>(ri), c - static_cast<float>(ci)};
}

inline float bilinear(const float* table, uint32_t columns, const GridCell& g) {
    const float* p = table + g.row * columns + g.col;
    const float top = p[0] + g.colFraction * (p[1] - p[0]);
    const float bottom = p[columns] + g.colFraction * (p[columns + 1] - p[columns]);
    return top + g.rowFraction * (bottom - top);
}

} // namespace headset::upmix
