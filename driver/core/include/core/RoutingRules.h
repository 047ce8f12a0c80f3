#pragma once
// The routing matrix as a function of the link state and two switches,
// described as a table of entries and the conditions under which each is set.
#include "protocol/RoutingMatrix.h"

namespace headset::driver {

struct RoutingInputs {
    bool linkRunning = false;
    bool monitor = false;      // switchMonitor
    bool processMusic = false; // switchProcessMusic
};

void buildRoutingMatrix(const RoutingInputs& inputs, protocol::RoutingMatrix& matrix);

} // namespace headset::driver
