// The cache key of a formula's pictures: the formula as the language layer
// compiles it (its instructions, slots and constants, so layout, comments,
// letter case and the names of its own variables do not count, while every
// predefined variable keeps its meaning), the symmetry its header names and
// the drawing settings. Two entries with the same key draw the same
// pictures.
#pragma once

#include <string_view>

#include "language/program.h"
#include "site/digest.h"

namespace tessera::site {

// `settings` names the renderer and every option that changes pixels.
Digest formula_key(const language::Program& program, std::string_view settings);

}  // namespace tessera::site
