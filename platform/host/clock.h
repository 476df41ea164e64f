// The host's clock, or SOURCE_DATE_EPOCH (in UTC) when it is set, so that
// runs are reproducible.
#pragma once

#include <ctime>

namespace sv::host {

// The broken-down current moment.
std::tm current_time();

}  // namespace sv::host
