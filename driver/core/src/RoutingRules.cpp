#include "core/RoutingRules.h"

#include <cstdint>

namespace headset::driver {

namespace {

using protocol::DST_ASIO;
using protocol::DST_CAPTURE;
using protocol::DST_HEADPHONE;
using protocol::SRC_ASIO;
using protocol::SRC_MIC;
using protocol::SRC_RENDER;

enum class When : uint8_t { Any,
                            On,
                            Off };

struct Route {
    bool linkRunning;
    When monitor;
    When processMusic;
    uint8_t row;    // destination channel
    uint8_t column; // source channel
};

// Each pair of rows routes channels 0 and 1 of a source to channels 0 and 1
// (or 2 and 3) of a destination.
constexpr Route kRoutes[] = {
    // The application holds the link and runs.
    {true, When::Any, When::Any, DST_ASIO + 0, SRC_MIC + 0}, // microphone → application
    {true, When::Any, When::Any, DST_ASIO + 1, SRC_MIC + 1},
    {true, When::Any, When::Any, DST_CAPTURE + 0, SRC_ASIO + 0}, // processed microphone → recording
    {true, When::Any, When::Any, DST_CAPTURE + 1, SRC_ASIO + 1},
    {true, When::On, When::Any, DST_HEADPHONE + 0, SRC_ASIO + 0}, // processed microphone → headphones
    {true, When::On, When::Any, DST_HEADPHONE + 1, SRC_ASIO + 1},
    {true, When::Any, When::On, DST_ASIO + 2, SRC_RENDER + 0}, // playback → application
    {true, When::Any, When::On, DST_ASIO + 3, SRC_RENDER + 1},
    {true, When::Any, When::On, DST_HEADPHONE + 0, SRC_ASIO + 2}, // processed playback → headphones
    {true, When::Any, When::On, DST_HEADPHONE + 1, SRC_ASIO + 3},
    {true, When::Any, When::Off, DST_HEADPHONE + 0, SRC_RENDER + 0}, // playback → headphones directly
    {true, When::Any, When::Off, DST_HEADPHONE + 1, SRC_RENDER + 1},
    // A plain headset.
    {false, When::Any, When::Any, DST_HEADPHONE + 0, SRC_RENDER + 0},
    {false, When::Any, When::Any, DST_HEADPHONE + 1, SRC_RENDER + 1},
    {false, When::Any, When::Any, DST_CAPTURE + 0, SRC_MIC + 0}, // microphone → recording
    {false, When::Any, When::Any, DST_CAPTURE + 1, SRC_MIC + 1},
    {false, When::On, When::Any, DST_HEADPHONE + 0, SRC_MIC + 0}, // side tone
    {false, When::On, When::Any, DST_HEADPHONE + 1, SRC_MIC + 1},
};

bool holds(When when, bool value) { return when == When::Any || (when == When::On) == value; }

} // namespace

void buildRoutingMatrix(const RoutingInputs& in, protocol::RoutingMatrix& matrix) {
    matrix.clear();
    for (const Route& r : kRoutes)
        if (r.linkRunning == in.linkRunning && holds(r.monitor, in.monitor) && holds(r.processMusic, in.processMusic))
            matrix.at(r.row, r.column) = 1;
}

} // namespace headset::driver
