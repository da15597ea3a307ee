// The pages of a site: index.html with one card per entry, one page per
// entry, and the style sheet and script they share. Pages are plain HTML
// that open from the file system; every path in them is relative.
//
// A card is one element, <a class="card">, carrying data-name (the name as
// written in its header), data-form-file, data-status (error, blank, same
// or ok) and data-sources, so that tools can read the page as tests do.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "language/entry_finder.h"
#include "platform/thread_pool.h"
#include "site/same_groups.h"
#include "site/site_model.h"
#include "site/survey.h"
#include "site/view_model.h"

namespace tessera::site {

// Text for HTML: <, >, &, " escaped; bytes above 0x7F read as Latin-1 and
// written as UTF-8; control bytes but tab and line ends as U+FFFD.
std::string html_text(std::string_view bytes);

// ` name="value"`, the value as html_text.
std::string html_attribute(std::string_view name, std::string_view value);
// A page's head, its title given as HTML already (the parts taken from a
// file through html_text), its style sheet reached through `root` ("" or
// "../").
std::string html_page_head(std::string_view title_html, std::string_view root);
// The count with the word that goes with it: "1 entry", "2 entries".
std::string count_of(std::size_t n, std::string_view one, std::string_view many);

// Paths inside the site directory.
std::string thumb_path(const Digest& key);                                   // thumbs/KEY.png
std::string large_path(const Digest& key);                                   // large/KEY.png
std::string entry_page_path(const InputFile& file, const SiteEntry& entry);  // entries/ID.html

struct SiteView {
  const std::vector<InputFile>& inputs;
  const std::deque<SiteEntry>& entries;
  const std::vector<Group>& groups;
  PictureSizes sizes;
  const ViewTable* views = nullptr;                      // none: no parameter files read
  const std::vector<std::string>* view_texts = nullptr;  // each view's text, for the pages
};

// The first error of an entry as its card shows it ("line 7: Should be an
// Argument"), or why it could not be drawn.
std::string error_summary(const SiteEntry& entry);

// Put together on the pool's threads when there is one; the same bytes on
// any number.
std::string index_page(const SiteView& view, ThreadPool* pool = nullptr);

// An entry page lists at most this many of the other entries that draw its
// picture; a larger group gets a page of its own that lists them all.
inline constexpr std::size_t kSameListedInPlace = 24;
bool has_group_page(const SiteView& view, std::uint32_t group);
std::string group_page_path(const SiteView& view, std::uint32_t group);  // groups/ID.html
std::string group_page(const SiteView& view, std::uint32_t group);

// The page of entry `index`, whose text `text` begins at line `text_line`
// of its file (0: at entry.line, where the survey found it).
std::string entry_page(const SiteView& view, std::uint32_t index, std::string_view text,
                       int text_line = 0);

std::string_view site_css();
std::string_view site_js();

}  // namespace tessera::site
