// What the site and `same` know of a collection: its input files, and one
// small record per formula entry (no text, no pictures), filled in by the
// survey (survey.h) and the grouping (same_groups.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/messages.h"
#include "site/digest.h"

namespace tessera::site {

// The role of a file in a collection directory.
enum class FileRole {
  given,  // a file named on the command line, or a directory without form files
  main,   // one of the form files _a.frm ... _chr.frm
  twin,   // a _dup twin
  extra,  // _extra.frm
};

struct InputFile {
  std::string path;  // as it is opened
  std::string name;  // its base name, as the site shows it
  FileRole role = FileRole::given;
};

enum class EntryStatus { ok, error, blank, same };
std::string_view status_name(EntryStatus status);

inline constexpr std::uint32_t kNoGroup = 0xffffffffu;

struct SiteEntry {
  std::uint32_t file = 0;            // index into the inputs
  std::string name;                  // as written in its header (a .par's without "frm:")
  int line = 0;                      // the header's line
  int occurrence = 0;                // 0 for the first entry of this name in its file
  std::vector<std::string> sources;  // its ;SOURCE: tags, in order
  Digest text;                       // its text with layout, comments and letter case left out

  // The survey's findings.
  std::vector<language::Diagnostic> errors;  // the check's messages
  std::string failure;                       // why it could not be drawn (it compiled)
  bool compiled = false;
  Digest key;          // formula_key() when compiled
  bool blank = false;  // its thumbnail has one colour
  Digest picture;      // digest of its pictures and probe counts

  // The grouping's findings.
  std::uint32_t group = kNoGroup;
  EntryStatus status = EntryStatus::ok;

  bool drawn() const { return compiled && failure.empty(); }
};

}  // namespace tessera::site
