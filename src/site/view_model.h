// Views: the parameter sets of type=formula that name a formula of the
// site, each a picture of that formula as its author drew it. One small
// record per set (no keys, no pictures: the pages read the set's text from
// its file again), kept in input order, and for each entry the order in
// which its card and page show its views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "site/digest.h"

namespace tessera::site {

inline constexpr std::uint32_t kNoEntry = 0xffffffffu;

// A parameter file read for views.
struct ParameterFile {
  std::string path;  // as it is opened
  std::string name;  // its base name, as the pages show it
};

enum class ViewState : std::uint8_t {
  unmatched,    // not looked for (`same` reads sets only to report broken ones)
  no_formula,   // its formula was not found (found_in: where the search looked)
  outside,      // its formula is in a file that is no file of the site (found_in)
  undrawable,   // its formula is an entry that does not draw (errors)
  waiting,      // to be drawn in this build
  drawn,        // its thumbnail exists
  over_budget,  // given up: it took longer than the budget allows
  failed,       // it could not be drawn (note says why)
};

struct ViewRecord {
  std::uint32_t file = 0;          // index into the parameter files
  std::uint32_t entry = kNoEntry;  // the entry whose formula it draws
  std::string name;                // the set's name as written
  int line = 0;                    // its header's line
  std::size_t text_begin = 0;      // its text in the file: the header's line
  std::size_t text_end = 0;        // to the end of the line of its '}'
  std::string formula;             // formulaname=, as written
  std::string formula_file;        // formulafile=, as written ("" when not given)
  // Where its formula was found, outside the site, or where the search
  // looked when it was not found; "" otherwise.
  std::string found_in;
  std::string note;  // something the page says beside it (a map not found, a failure)
  Digest key;        // covers the formula, every key and the palette
  Digest picture;
  bool blank = false;
  ViewState state = ViewState::unmatched;
  bool large = false;       // its full-size picture exists
  bool large_over = false;  // its full-size picture was given up
};

struct ViewTable {
  std::vector<ParameterFile> files;
  std::vector<ViewRecord> views;  // in input order: file by file, set by set
  // Per entry, its views in the order the card and the page take them: the
  // sets of the .par its source tag names first, then input order.
  std::vector<std::vector<std::uint32_t>> of_entry;
  // Per entry, the view its card shows (the first drawn), or kNoEntry.
  std::vector<std::uint32_t> shown;
  long sets = 0;        // parameter sets read, of any type
  long drawn = 0;       // views drawn in this build
  long from_cache = 0;  // views known from the cache

  std::uint32_t shown_view(std::uint32_t entry) const {
    return entry < shown.size() ? shown[entry] : kNoEntry;
  }
  const std::vector<std::uint32_t>& views_of(std::uint32_t entry) const {
    static const std::vector<std::uint32_t> none;
    return entry < of_entry.size() ? of_entry[entry] : none;
  }
};

// "not drawn: over the budget" and its kin: what a page says of a view
// that shows no picture.
std::string_view view_state_text(const ViewRecord& view);

}  // namespace tessera::site
