// decomp=N: escaped points coloured by the direction of the orbit's last z,
// in N sectors (a power of two from 2 to 256; other values act as the power
// below), numbered counterclockwise from the positive real axis, from 1
// (from 0 for 256 sectors).
#pragma once

#include "language/machine.h"

#include <cstdint>

namespace tessera::render {

std::int64_t decomposition_colour(std::int64_t decomp, language::Complex z);

}  // namespace tessera::render
