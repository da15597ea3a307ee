// The entry writer: the only way entries are written, with or without the
// tag line that names the file an entry came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;

// Appends the entry whose text starts at start_pos in source to the end of
// destination: a line end, the text through the opening brace unchanged, the
// body, then "}\n\n" without a tag, or the tag line "  ;SOURCE: <tag>" and a
// closing brace on a line of its own. Nothing after the closing brace is
// copied. Leaves source right after the entry's closing brace.
void copy_entry(Diagnostics& diag, TextStream& destination, TextStream& source,
                std::int64_t start_pos, std::optional<std::string_view> tag);

// What copy_entry writes for an entry that the entry scanner found, put
// together from the file's raw bytes at once: `text` runs from the entry's
// start position to right after its closing brace (CR bytes in it are
// dropped as a stream drops them, and no Ctrl-Z lies in it, since the
// readable text ends at the first one). Appended to out, line ends as CR LF.
void append_entry_copy(std::string& out, std::string_view text,
                       std::optional<std::string_view> tag);

// Where the entry lies in what the writer appends for it (line ends as
// CR LF): its text begins after the leading line end, and the copy goes on
// past its closing brace by the line end ("}\r\n", tagged) or the two
// ("}\r\n\r\n", untagged) after it.
inline constexpr std::size_t kCopyLead = 2;
inline constexpr std::size_t copy_after_brace(bool tagged) { return tagged ? 2 : 4; }

// Whether entries copied from the file get a tag line naming it: all do but
// those of a file whose base name is a form file's name with "!" in place
// of its leading underscore (they keep the tag lines they have).
bool takes_source_tag(std::string_view file_name);

}  // namespace tessera
