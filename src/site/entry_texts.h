// The texts of a file's entries for their pages. The pages are written
// after the drawing, when the file may have changed (tessera may have filed
// into it or sorted it meanwhile), so the file is read again and each entry
// is found in it by its name and the digest of its text, never by its place
// among the others: a page shows its own entry's text or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/reading_holds.h"
#include "site/site_pages.h"

namespace tessera::site {

struct EntryText {
  std::string_view text;  // empty when the entry is no longer in the file
  int line = 0;           // where the text begins now
};

class FileTexts {
 public:
  // The texts of the view's entries [first, next), all of input `file`: the
  // file is read under its directory's reading hold, and once more when
  // any entry is missing from it (it may have been caught while changing).
  FileTexts(Platform& platform, ReadingHolds& holds, const SiteView& view, std::uint32_t file,
            std::size_t first, std::size_t next);
  // The text of entry first + k.
  const EntryText& operator[](std::size_t k) const { return texts_[k]; }

 private:
  bool read_and_match(Platform& platform, ReadingHolds& holds, const SiteView& view,
                      std::uint32_t file, std::size_t first);
  std::string bytes_;
  std::vector<EntryText> texts_;
};

}  // namespace tessera::site
