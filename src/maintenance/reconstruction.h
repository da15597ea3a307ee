// Gathers the entries whose tag lines name one source file into reconstr.frm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessera {

class Diagnostics;
class Platform;

// Lines of a form file are read and tested in pieces of at most this many
// characters (a piece ends after its line end).
inline constexpr std::size_t kLinePiece = 999;

// True when a line piece holds ";SOURCE:" and the first occurrence of the
// base name from its ninth character on follows a blank (space or tab), "\",
// ":" or "/".
bool tag_line_names(std::string_view line, std::string_view base);

// Returns the number of entries appended to reconstr.frm. The name is the
// command line's file name, already folded to lower case.
std::int64_t reconstruct_file(Platform& platform, Diagnostics& diag, std::string_view name);

}  // namespace tessera
