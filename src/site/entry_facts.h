// What the site reads off an entry's text besides its formula: the source
// tags the filing run wrote into it, and a digest of its text that ignores
// layout, so that `same` can tell whether two entries are written alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "language/entry_finder.h"
#include "site/digest.h"

namespace tessera::site {

// Every ";SOURCE:" tag in the entry's text (header to closing brace): the
// text after it on its line, blanks around it dropped.
std::vector<std::string> source_tags(std::string_view bytes, const language::FoundEntry& entry);

// The entry's text from its name to its closing brace with ';' comments,
// blanks and line ends left out and letters folded to lower case.
Digest text_digest(std::string_view bytes, const language::FoundEntry& entry);

// The entry's text as it stands in the file: from the start of its header
// line to the end of the line of its closing brace.
std::string_view entry_text(std::string_view bytes, const language::FoundEntry& entry,
                            std::size_t* first_byte = nullptr);

}  // namespace tessera::site
