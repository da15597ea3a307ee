// Gathers the entries whose tag lines name one source file into reconstr.frm.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessera {

struct RunContext;

// Returns the number of entries appended to reconstr.frm. The name is the
// command line's file name, already folded to lower case.
std::int64_t reconstruct_file(RunContext& ctx, std::string_view name);

}  // namespace tessera
