#pragma once

#include <array>
#include <cstddef>

namespace headset::components {

// The six instances the application makes from the three component
// plug-ins. The enumerator order is the order in which they are created.
enum class ComponentSlot : std::size_t {
    voiceChanger,
    eq,
    denoise1,
    denoise2,
    denoise3,
    denoise4,
};

constexpr std::size_t kNumComponentSlots = 6;

constexpr std::array<ComponentSlot, kNumComponentSlots> kAllComponentSlots = {
    ComponentSlot::voiceChanger,
    ComponentSlot::eq,
    ComponentSlot::denoise1,
    ComponentSlot::denoise2,
    ComponentSlot::denoise3,
    ComponentSlot::denoise4,
};

constexpr std::size_t indexOf(ComponentSlot slot) { return static_cast<std::size_t>(slot); }

} // namespace headset::components
