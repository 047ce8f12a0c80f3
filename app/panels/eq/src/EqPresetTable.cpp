/*
 * Looks up a preset row by exact, case-sensitive name using a linear search.
 */
#include "eq/EqPresetTable.h"

namespace headset::eq {

int EqPresetTable::rowIndex(std::string_view name) {
    for (int i = 0; i < rowCount; ++i) {
        if (rowNames[static_cast<size_t>(i)] == name) return i;
    }
    return -1;
}

} // namespace headset::eq
