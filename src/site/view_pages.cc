/*
 * Writes the HTML that shows views: on an entry's card, in a filter and a summary, in the list on
 * an entry's page, and on two kinds of page of their own. The append functions add to the caller's
 * string, the others return theirs. All of them read the ViewTable behind view.views, which may be
 * null; views_page and views_without_formula_page follow it unchecked, so has_views_page and
 * has_views_without_formula have to be asked first. Names and texts that come from files pass
 * through html_text or html_attribute on their way into the markup.
 */
#include "site/view_pages.h"

#include <algorithm>

#include "platform/paths.h"
#include "site/views.h"

namespace tessera::site {
namespace {

// The word for a state in the data-state attribute. The switch has no default, so that a compiler
// that warns of unhandled enumerators points at a state added later; waiting and unmatched share
// the fallback.
std::string_view state_name(ViewState state) {
  switch (state) {
    case ViewState::drawn: return "drawn";
    case ViewState::over_budget: return "over-budget";
    case ViewState::failed: return "failed";
    case ViewState::undrawable: return "undrawable";
    case ViewState::outside: return "outside";
    case ViewState::no_formula: return "no-formula";
    case ViewState::waiting:
    case ViewState::unmatched: break;
  }
  return "not-drawn";
}

// The index is not checked, so a caller holding a shown view must rule out kNoEntry before it
// comes here.
const ViewRecord& record(const SiteView& view, std::uint32_t v) { return view.views->views[v]; }
const ParameterFile& file_of(const SiteView& view, const ViewRecord& r) {
  return view.views->files[r.file];
}

// Starts with a space, so that it can follow another attribute directly. With the size given, a
// browser can keep the place of a picture that loads lazily.
std::string size_attributes(const PictureSizes& sizes) {
  return " width=\"" + std::to_string(sizes.thumb_width) + "\" height=\"" +
         std::to_string(sizes.thumb_height) + "\"";
}

// One view of an entry's list, on a page one folder down.
void append_view_item(std::string& s, const SiteView& view, std::uint32_t v, bool shown) {
  const ViewRecord& r = record(view, v);
  const ParameterFile& f = file_of(view, r);
  s += std::string("<li class=\"view") + (shown ? " shown" : "") + "\"" +
       html_attribute("data-set", r.name) + html_attribute("data-file", f.name) + " data-state=\"" +
       std::string(state_name(r.state)) + "\">";
  // A view in any other state gets a box of the thumbnail's size with the reason in it, so that
  // the items of the list keep the same measure.
  if (r.state == ViewState::drawn) {
    s += "<img class=\"pic\" src=\"../" + thumb_path(r.key) + "\" loading=\"lazy\"" +
         size_attributes(view.sizes) + html_attribute("alt", r.name + " of " + f.name) + ">";
  } else {
    s += "<div class=\"pic msg\" style=\"width: " + std::to_string(view.sizes.thumb_width) +
         "px; height: " + std::to_string(view.sizes.thumb_height) + "px\">" +
         html_text(view_state_text(r)) + "</div>";
  }
  s += "<div class=\"about\"><b>" + html_text(r.name) + "</b> <span class=\"file\"" +
       html_attribute("title", f.path) + ">" + html_text(f.name) + "</span>, line " +
       std::to_string(r.line);
  // draw_views sets either flag only for a drawn thumbnail and when full-size pictures were asked
  // for; with neither set, nothing is said of the full size.
  if (r.large)
    s += " \xc2\xb7 <a class=\"full\" href=\"../" + full_path(r.key) + "\">" +
         std::to_string(kLargeViewWidth) + "x" + std::to_string(kLargeViewHeight) + "</a>";
  else if (r.large_over)
    s += " \xc2\xb7 full size not drawn: over the budget";
  s += "</div>";
  if (!r.note.empty()) s += "<p class=\"note\">" + html_text(r.note) + "</p>";
  // view_texts runs parallel to the table's views and is indexed by the same number, so it needs
  // an element for each view, empty where there is no text to show.
  const std::string& text = (*view.view_texts)[v];
  if (!text.empty()) s += "<pre class=\"keys\">" + html_text(text) + "</pre>";
  s += "</li>\n";
}

}  // namespace

// Relative to the site's root: a page one folder down has to put "../" before it, as
// append_view_item does.
std::string full_path(const Digest& key) { return "full/" + key.hex() + ".png"; }

// The shown view's thumbnail, or the entry's own picture at its defaults when no view is shown.
// Both are named by thumb_path from a key, so the card need not know which one it got.
std::string card_picture(const SiteView& view, std::uint32_t entry) {
  const std::uint32_t v = view.views ? view.views->shown_view(entry) : kNoEntry;
  return thumb_path(v == kNoEntry ? view.entries[entry].key : record(view, v).key);
}

// Counts the views whatever their state: an entry with three views that all ran over the budget
// has 3 here, though its card shows the defaults.
std::string card_views_attribute(const SiteView& view, std::uint32_t entry) {
  const std::size_t n = view.views ? view.views->views_of(entry).size() : 0;
  return " data-views=\"" + std::to_string(n) + "\"";
}

// Ends in one of three ways: nothing, the word "defaults" with a remark if there are views but
// none to show, or the shown view's set and file with the count.
void append_card_views(std::string& s, const SiteView& view, std::uint32_t entry) {
  const std::size_t n = view.views ? view.views->views_of(entry).size() : 0;
  const std::uint32_t v = view.views ? view.views->shown_view(entry) : kNoEntry;
  // An error card shows no picture, so no "defaults" either.
  if (v == kNoEntry && n == 0 && view.entries[entry].status == EntryStatus::error) return;
  if (v == kNoEntry) {
    s += "<span class=\"view defaults\">defaults";
    if (n > 0) {
      bool any_drawn = false;
      // One drawn view is enough to decide the wording; views that are over the budget, failed or
      // undrawable leave any_drawn false and give "none drawn".
      for (std::uint32_t w : view.views->views_of(entry))
        any_drawn = any_drawn || record(view, w).state == ViewState::drawn;
      s += " \xc2\xb7 " + count_of(n, "view", "views") +
           (any_drawn ? ", all blank" : ", none drawn");
    }
    s += "</span>";
    return;
  }
  const ViewRecord& r = record(view, v);
  const ParameterFile& f = file_of(view, r);
  // The count apart, so that a long name cuts the file's name short, not it.
  s += "<span class=\"view\"" + html_attribute("title", r.name + " in " + f.path) +
       "><span class=\"set\"><b>" + html_text(r.name) + "</b> \xc2\xb7 " + html_text(f.name) +
       " \xc2\xb7 </span><span class=\"n\">" + count_of(n, "view", "views") + "</span></span>";
}

void append_views_filter(std::string& s, const SiteView& view) {
  std::size_t with = 0;
  // The && binds tighter than the ?:, so without a table each entry adds 0 and they all count as
  // defaults only. The two counts add up to the entries: 3 of 10 with views leave 7 without.
  for (std::uint32_t i = 0; i < view.entries.size(); ++i)
    with += view.views && !view.views->views_of(i).empty() ? 1 : 0;
  s += "<select id=\"views\" aria-label=\"Views\">\n<option value=\"\">With or without "
       "views</option>\n<option value=\"with\">has views (" +
       std::to_string(with) + ")</option>\n<option value=\"without\">defaults only (" +
       std::to_string(view.entries.size() - with) + ")</option>\n</select>\n";
}

void append_views_summary(std::string& s, const SiteView& view) {
  if (!view.views || view.views->views.empty()) return;
  const ViewTable& t = *view.views;
  std::size_t matched = 0, drawn = 0, over = 0, entries = 0, missing = 0;
  for (const ViewRecord& r : t.views) {
    // A view without an entry counts as missing only, so it stays out of the matched, drawn and
    // over counts.
    if (r.entry == kNoEntry) {
      ++missing;
      continue;
    }
    ++matched;
    // The two need not add up to matched: of 10 matched views with 7 drawn, 1 over the budget and
    // 2 failed, the line names the 7 and the 1 only.
    drawn += r.state == ViewState::drawn ? 1 : 0;
    over += r.state == ViewState::over_budget ? 1 : 0;
  }
  for (std::uint32_t i = 0; i < view.entries.size(); ++i) entries += t.views_of(i).empty() ? 0 : 1;
  s += "<p class=\"views-summary\">" + count_of(matched, "view", "views") + " of " +
       count_of(entries, "entry", "entries") + " from the parameter sets of " +
       count_of(t.files.size(), "file", "files") + ": " + std::to_string(drawn) + " drawn, " +
       std::to_string(over) + " over the budget";
  // Depends on the same condition as has_views_without_formula, so the link appears just when that
  // function calls for the page.
  if (missing > 0)
    s += "; <a href=\"" + std::string(kViewsWithoutFormulaPage) + "\">" +
         count_of(missing, "view", "views") + " without a formula</a>";
  s += "</p>\n";
}

void append_entry_views(std::string& s, const SiteView& view, std::uint32_t entry) {
  if (!view.views) return;
  const std::vector<std::uint32_t>& list = view.views->views_of(entry);
  if (list.empty()) return;
  const std::uint32_t shown = view.views->shown_view(entry);
  s += "<h2>Views</h2>\n<p class=\"views-about\">" +
       count_of(list.size(), "parameter set draws", "parameter sets draw") + " this formula";
  if (shown != kNoEntry) {
    const ViewRecord& r = record(view, shown);
    s += "; the card shows " + html_text(r.name) + " of " + html_text(file_of(view, r).name);
  } else {
    s += "; the card shows the defaults";
  }
  s += ".</p>\n<ul class=\"views\">\n";
  // The shown view may stand past the cut, and is then marked on the views page only. When none is
  // shown, kNoEntry equals no index in the list and nothing is marked.
  for (std::size_t k = 0; k < list.size() && k < kViewsInPlace; ++k)
    append_view_item(s, view, list[k], list[k] == shown);
  s += "</ul>\n";
  if (list.size() > kViewsInPlace)
    s += "<p class=\"more\">and " + std::to_string(list.size() - kViewsInPlace) +
         " more: <a href=\"../" + views_page_path(view, entry) + "\">all " +
         std::to_string(list.size()) + " views</a></p>\n";
}

// Must stay the same test as the one for the "more" link in append_entry_views, or a link could
// lead to a page that was not called for. A list of exactly kViewsInPlace fits in place and needs
// no page.
bool has_views_page(const SiteView& view, std::uint32_t entry) {
  return view.views && view.views->views_of(entry).size() > kViewsInPlace;
}

std::string views_page_path(const SiteView& view, std::uint32_t entry) {
  const SiteEntry& e = view.entries[entry];
  const std::string page = entry_page_path(view.inputs[e.file], e);
  // Swaps the first folder of the entry's page for "views": "a/b.html" becomes "views/b.html".
  // Without a slash, find gives npos, npos + 1 wraps to 0 and the whole path is kept.
  return "views/" + page.substr(page.find('/') + 1);
}

std::string views_page(const SiteView& view, std::uint32_t entry) {
  const SiteEntry& e = view.entries[entry];
  const std::vector<std::uint32_t>& list = view.views->views_of(entry);
  const std::uint32_t shown = view.views->shown_view(entry);
  std::string s =
      html_page_head("Views of " + html_text(e.name) + " \xe2\x80\x94 formula gallery", "../");
  s += "<body class=\"entry\">\n<nav><a href=\"../index.html\">\xe2\x86\x90 All entries</a> "
       "\xc2\xb7 <a href=\"../" +
       entry_page_path(view.inputs[e.file], e) + "\">" + html_text(e.name) + "</a></nav>\n";
  s += "<article" + html_attribute("data-name", e.name) + ">\n<h1>" +
       count_of(list.size(), "view", "views") + " of " + html_text(e.name) +
       "</h1>\n<ul class=\"views\">\n";
  // The full list, including the views already shown in place on the entry's page.
  for (std::uint32_t v : list) append_view_item(s, view, v, v == shown);
  s += "</ul>\n</article>\n</body>\n</html>\n";
  return s;
}

bool has_views_without_formula(const SiteView& view) {
  if (!view.views) return false;
  for (const ViewRecord& r : view.views->views)
    if (r.entry == kNoEntry) return true;
  return false;
}

std::string views_without_formula_page(const SiteView& view) {
  std::vector<std::uint32_t> missing, outside;
  for (std::uint32_t v = 0; v < view.views->views.size(); ++v) {
    const ViewRecord& r = record(view, v);
    if (r.state == ViewState::no_formula) missing.push_back(v);
    if (r.state == ViewState::outside) outside.push_back(v);
  }
  // By the formula looked for, so that each missing formula file shows.
  auto by_formula = [&](std::uint32_t a, std::uint32_t b) {
    // Compared in lower case, so that "Abc" and "abc" stand together.
    const std::string fa = to_lower(record(view, a).formula),
                      fb = to_lower(record(view, b).formula);
    // std::sort does not keep the order of equal elements; falling back on the index puts sets of
    // one formula in input order and makes the page the same at every build.
    return fa != fb ? fa < fb : a < b;
  };
  std::sort(missing.begin(), missing.end(), by_formula);
  std::sort(outside.begin(), outside.end(), by_formula);
  std::string s = html_page_head("Views without a formula \xe2\x80\x94 formula gallery", "");
  s += "<body class=\"entry\">\n<nav><a href=\"index.html\">\xe2\x86\x90 All entries</a></nav>\n"
       "<article>\n<h1>Views without a formula</h1>\n<p>These parameter sets name a formula that "
       "is not an entry of the site: add the formula files they name to the collection and build "
       "the site again.</p>\n";
  // Adds one section to s, or nothing at all for an empty list. The last heading is a parameter
  // because found_in means where the search looked in one table and where the formula was found in
  // the other.
  auto table = [&](const std::vector<std::uint32_t>& list, std::string_view title,
                   std::string_view place) {
    if (list.empty()) return;
    s += "<h2>" + std::string(title) + " (" + std::to_string(list.size()) +
         ")</h2>\n<table class=\"without\">\n<thead><tr><th>Formula</th><th>Formula "
         "file</th><th>Parameter set</th><th>File</th><th>" +
         std::string(place) + "</th></tr></thead>\n<tbody>\n";
    for (std::uint32_t v : list) {
      const ViewRecord& r = record(view, v);
      const ParameterFile& f = file_of(view, r);
      // The cells must keep to the order of the five headings above. A set that gave no formula
      // file leaves its second cell empty.
      s += "<tr" + html_attribute("data-formula", r.formula) + "><td>" + html_text(r.formula) +
           "</td><td>" + html_text(r.formula_file) + "</td><td>" + html_text(r.name) + "</td><td>" +
           html_text(f.path) + ":" + std::to_string(r.line) + "</td><td>" + html_text(r.found_in) +
           "</td></tr>\n";
    }
    s += "</tbody>\n</table>\n";
  };
  table(missing, "Not found", "Looked in (then the site's entries)");
  table(outside, "In a file that is not the site's", "Found in");
  s += "</article>\n</body>\n</html>\n";
  return s;
}

}  // namespace tessera::site
