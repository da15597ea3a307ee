/*
 * Builds the pages of the gallery as strings; writing them to disk is left to the caller. Index,
 * entry and group pages read one SiteView, going by index from an entry to its file and its group,
 * and from a group back to its entries. The path functions are the one source of page and picture
 * names, so that links and files agree. Text taken from the input files passes once through
 * html_text or html_attribute on its way into a page, while the path and joining helpers return
 * plain text.
 */
#include "site/site_pages.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/paths.h"
#include "site/view_pages.h"

namespace tessera::site {
namespace {

// The label serves both as a CSS class of the card and as text after the file's name. It is empty
// for given and main, and callers test for that to leave out the class and the <i> element.
std::string role_label(FileRole role) {
  switch (role) {
    case FileRole::twin: return "twin";
    case FileRole::extra: return "extra";
    default: return "";
  }
}

// The separator goes before each item but the first, so an empty list gives an empty string.
// Nothing is escaped here: callers pass the joined result through html_text or html_attribute.
std::string joined(const std::vector<std::string>& items, std::string_view between) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) s += between;
    s += items[i];
  }
  return s;
}

}  // namespace

// Zero takes the plural too: "0 files".
std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The leading space lets calls be chained straight after a tag's name or another attribute. The
// value cannot end its quotes early, as html_text turns " into &quot;; the name goes in as it is.
std::string html_attribute(std::string_view name, std::string_view value) {
  std::string a(" ");
  a.append(name).append("=\"").append(html_text(value)).append("\"");
  return a;
}

// Only the head is closed here; the caller opens the body and closes the page. The root goes
// before site.css: empty for index.html, "../" for pages in entries/ and groups/.
std::string html_page_head(std::string_view title_html, std::string_view root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         std::string(title_html) + "</title>\n<link rel=\"stylesheet\" href=\"" +
         std::string(root) + "site.css\">\n</head>\n";
}

namespace {

// Splits text at CR LF, LF or a lone CR.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the text, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t b = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(b, i - b));
    // Steps over the LF of a CR LF, so that "a\r\nb" gives two lines and not an empty third one
    // between them, which would put later line numbers off.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    b = i + 1;
  }
  // What follows the last line end is a line even when it is empty: "a\n" gives "a" and "", and an
  // empty text gives one empty line.
  lines.push_back(text.substr(b));
  return lines;
}

}  // namespace

// Must be applied once only to a text: a second pass would turn &amp; into &amp;amp; and encode
// each high byte again.
std::string html_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char ch : bytes) {
    // Plain char may be signed, and a byte such as 0xE9 would then be negative and fail the test
    // against 0x80.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c >= 0x80) {
          // Two bytes are enough for 0x80 to 0xFF. For 0xE9 the top two bits give 0xC0 | 3 = 0xC3
          // and the low six give 0x80 | 0x29 = 0xA9.
          out += char(0xc0 | (c >> 6));
          out += char(0x80 | (c & 0x3f));
        } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) {
          out += "\xef\xbf\xbd";
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

// Pictures are named by the formula's key, so entries with equal keys share one file.
std::string thumb_path(const Digest& key) { return "thumbs/" + key.hex() + ".png"; }
std::string large_path(const Digest& key) { return "large/" + key.hex() + ".png"; }

std::string entry_page_path(const InputFile& file, const SiteEntry& entry) {
  // The occurrence tells apart entries of one name in one file, and the path tells apart files of
  // one base name. The line is left out, so a page keeps its name when its entry moves within the
  // file without a change of occurrence.
  Digest id =
      Hasher().text(file.path).text(entry.name).u64(std::uint64_t(entry.occurrence)).finish();
  // Keeps 20 of the 32 hex digits, 80 bits, which makes a shorter file name.
  return "entries/" + id.hex().substr(0, 20) + ".html";
}

// The size counts every member, the entry being shown included: 24 members have no page, 25 have
// one.
bool has_group_page(const SiteView& view, std::uint32_t group) {
  return view.groups[group].size() > kSameListedInPlace;
}

std::string group_page_path(const SiteView& view, std::uint32_t group) {
  // Named for its first entry, whose page name is unique in the site.
  const SiteEntry& first = view.entries[view.groups[group].front()];
  const std::string page = entry_page_path(view.inputs[first.file], first);
  // Swaps the folder and keeps the rest: "entries/ID.html" becomes "groups/ID.html". The group
  // must have at least one member, as front() is read above.
  return "groups/" + page.substr(page.find('/') + 1);
}

// The check's messages come before the drawing failure, and the result is empty when there is
// neither. It is not escaped; append_card does that.
std::string error_summary(const SiteEntry& entry) {
  if (!entry.errors.empty()) {
    const language::Diagnostic& d = entry.errors.front();
    return "line " + std::to_string(d.line) + ": " + std::string(d.message());
  }
  return entry.failure;
}

namespace {

// One card of the index.
void append_card(std::string& s, const SiteView& view, std::uint32_t index,
                 const std::string& size) {
  const SiteEntry& e = view.entries[index];
  const InputFile& f = view.inputs[e.file];
  std::string status(status_name(e.status));
  std::string role = role_label(f.role);
  // The card as a whole is one link. Its data attributes hold the full name, file and tags,
  // whatever the visible part below shortens.
  s += "<a class=\"card " + status + (role.empty() ? "" : " " + role) + "\" href=\"" +
       entry_page_path(f, e) + "\"" + html_attribute("data-name", e.name) +
       html_attribute("data-form-file", f.name) + " data-status=\"" + status + "\"" +
       html_attribute("data-sources", joined(e.sources, " ")) + card_views_attribute(view, index) +
       ">";
  // Only the error status replaces the picture by text; ok, blank and same all show one.
  if (e.status == EntryStatus::error)
    s += "<span class=\"pic msg\">" + html_text(error_summary(e)) + "</span>";
  else
    s += "<img class=\"pic\" src=\"" + card_picture(view, index) + "\" loading=\"lazy\"" + size +
         " alt=\"\">";
  s += "<span class=\"name\">" + html_text(e.name) + "</span><span class=\"file\">" +
       html_text(f.name) + (role.empty() ? "" : " <i>" + role + "</i>") + "</span>";
  // A tag keeps the path as typed, whose end the card's width would cut
  // off: the card shows the file's name, and the whole tags on hover.
  if (!e.sources.empty()) {
    // Base names for the visible text only: "c:\fractint\frm\old.frm" shows as "old.frm", with the
    // full tag in the title.
    std::vector<std::string> names;
    for (const std::string& src : e.sources) names.emplace_back(base_name(src));
    s += "<span class=\"src\"" + html_attribute("title", joined(e.sources, ", ")) + ">" +
         html_text(joined(names, ", ")) + "</span>";
  }
  append_card_views(s, view, index);
  s += "<span class=\"st\">" + status + "</span></a>\n";
}

}  // namespace

std::string index_page(const SiteView& view, ThreadPool* pool) {
  // Reading a status that no entry has through [] adds it with a count of 0, so all four can be
  // printed below without a test.
  std::map<EntryStatus, std::size_t> by_status;
  std::map<std::string, std::size_t> by_file;  // in name order
  for (const SiteEntry& e : view.entries) {
    ++by_status[e.status];
    // Counted by base name, so inputs of one name in different directories share one choice in the
    // form file list.
    ++by_file[view.inputs[e.file].name];
  }
  // Counted from the inputs and not from by_file, so a named file without entries is in the
  // summary though it has no choice in the list. Inputs with an empty name are left out.
  std::size_t files = 0;
  for (const InputFile& f : view.inputs) files += f.name.empty() ? 0 : 1;

  std::string s = html_page_head("Formula gallery", "");
  s += "<body class=\"index\">\n<header>\n<h1>Formula gallery</h1>\n<p class=\"summary\">" +
       count_of(view.entries.size(), "entry", "entries") + " in " +
       count_of(files, "file", "files") + ": " + std::to_string(by_status[EntryStatus::ok]) +
       " ok, " + std::to_string(by_status[EntryStatus::error]) + " with errors, " +
       std::to_string(by_status[EntryStatus::blank]) + " blank, " +
       std::to_string(by_status[EntryStatus::same]) + " the same picture as another (" +
       count_of(view.groups.size(), "group", "groups") + ")</p>\n";
  append_views_summary(s, view);
  s += "<form class=\"filters\" role=\"search\" onsubmit=\"return false\">\n"
       "<input id=\"search\" type=\"search\" placeholder=\"Search names and sources\" "
       "aria-label=\"Search names and sources\" autocomplete=\"off\">\n"
       "<select id=\"form-file\" aria-label=\"Form file\">\n<option value=\"\">All form "
       "files</option>\n";
  for (const auto& [name, count] : by_file)
    s += "<option" + html_attribute("value", name) + ">" + html_text(name) + " (" +
         std::to_string(count) + ")</option>\n";
  s += "</select>\n<select id=\"status\" aria-label=\"Status\">\n<option value=\"\">Any "
       "status</option>\n";
  for (EntryStatus st :
       {EntryStatus::ok, EntryStatus::error, EntryStatus::blank, EntryStatus::same})
    s += "<option value=\"" + std::string(status_name(st)) + "\">" + std::string(status_name(st)) +
         " (" + std::to_string(by_status[st]) + ")</option>\n";
  s += "</select>\n";
  append_views_filter(s, view);
  s += "<output id=\"shown\">" + std::to_string(view.entries.size()) + " of " +
       std::to_string(view.entries.size()) + " shown</output>\n</form>\n</header>\n";

  // Given on every thumbnail, so that the browser keeps the room for pictures it loads late and
  // the cards do not jump.
  const std::string size = " width=\"" + std::to_string(view.sizes.thumb_width) + "\" height=\"" +
                           std::to_string(view.sizes.thumb_height) + "\"";
  s += "<main id=\"cards\" style=\"--thumb-width: " + std::to_string(view.sizes.thumb_width) +
       "px; --thumb-height: " + std::to_string(view.sizes.thumb_height) + "px\">\n";
  // The cards, put together in contiguous parts on the pool's threads and
  // joined in order.
  const std::size_t n = view.entries.size();
  // One part for each 512 entries, up to the pool's size: 3000 entries allow 5 parts, so a pool of
  // 4 uses 4 and a pool of 7 uses 5. Below 1024 entries there is one part. The lower bound of 1
  // also keeps an empty site from dividing by zero below.
  const std::size_t parts =
      pool ? std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(pool->size()), n / 512))
           : 1;
  std::vector<std::string> cards(parts);
  // Each call appends to its own string in a vector that is already at its full size, and the view
  // is only read, so no lock is needed.
  auto put_together = [&](int, std::size_t part) {
    std::string& out = cards[part];
    // The end of a part is the start of the next, so rounding neither skips nor repeats an entry:
    // 2000 entries in 3 parts split at 666 and 1333.
    for (std::size_t i = part * n / parts; i < (part + 1) * n / parts; ++i)
      append_card(out, view, std::uint32_t(i), size);
  };
  if (parts > 1)
    pool->parallel_for(parts, put_together);
  else
    put_together(0, 0);
  // Joined by part number and not in the order the threads ended, which keeps the bytes the same
  // on any pool.
  for (const std::string& part : cards) s += part;
  s += "</main>\n<script src=\"site.js\"></script>\n</body>\n</html>\n";
  return s;
}

namespace {

// The large picture, or the list of errors in its place.
void append_picture(std::string& s, const SiteView& view, const SiteEntry& e) {
  // The whole list of the check's messages goes here, where the card has just the first; a drawing
  // failure follows as an item of its own.
  if (e.status == EntryStatus::error) {
    s += "<div class=\"pic msg large\" style=\"width: " + std::to_string(view.sizes.large_width()) +
         "px\"><ul class=\"errors\">\n";
    for (const language::Diagnostic& d : e.errors)
      s += "<li>line " + std::to_string(d.line) + ", column " + std::to_string(d.column) + ": " +
           html_text(d.message()) + "</li>\n";
    if (!e.failure.empty()) s += "<li>" + html_text(e.failure) + "</li>\n";
    s += "</ul></div>\n";
  } else {
    s += "<figure><img class=\"pic large\" src=\"../" + large_path(e.key) + "\" width=\"" +
         std::to_string(view.sizes.large_width()) + "\" height=\"" +
         std::to_string(view.sizes.large_height()) + "\"" +
         html_attribute("alt", e.name + " drawn at its defaults") + ">";
    // Goes by the status and not by the entry's blank flag, so the note agrees with the status
    // shown above it.
    if (e.status == EntryStatus::blank)
      s += "<figcaption>The picture at the formula's defaults has one colour.</figcaption>";
    s += "</figure>\n";
  }
}

void append_sources(std::string& s, const SiteEntry& e) {
  s += "<h2>Sources</h2>\n";
  if (e.sources.empty()) {
    s += "<p class=\"sources none\">No source tag.</p>\n";
  } else {
    s += "<ul class=\"sources\">\n";
    for (const std::string& src : e.sources) s += "<li>" + html_text(src) + "</li>\n";
    s += "</ul>\n";
  }
}

// The text with its line numbers, from its first line on; each error marked
// under its line (errors were found where the survey saw the entry, `shift`
// lines before where its text is now). Each line is a block of its own, so
// no line end goes between them.
void append_formula(std::string& s, const SiteEntry& e, std::string_view text, int first_line,
                    int shift) {
  s += "<h2>Formula</h2>\n";
  if (text.empty()) {
    // The file changed after the survey and this entry's text is no longer
    // in it: no text is better than another's.
    s += "<p class=\"gone\">This text is no longer in its file as it was; build the site again "
         "to see the file as it is now.</p>\n";
    return;
  }
  // Keyed by the line where the text is now. Several errors may fall on one line, and a multimap
  // keeps those in the order they were added.
  std::multimap<int, const language::Diagnostic*> at_line;
  for (const language::Diagnostic& d : e.errors) at_line.emplace(d.line + shift, &d);
  s += "<pre class=\"formula\">";
  std::vector<std::string_view> lines = split_lines(text);
  // The lines that got a mark, in shifted numbers. The last loop uses it to print the errors whose
  // line is not in the text, which would otherwise be missing here.
  std::set<int> marked;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int number = first_line + int(i);
    auto [b, end] = at_line.equal_range(number);
    bool bad = b != end;
    s += std::string("<span class=\"line") + (bad ? " bad" : "") + "\"><span class=\"ln\">" +
         std::to_string(number) + "</span>" + html_text(lines[i]) + "</span>";
    for (auto it = b; it != end; ++it) {
      const language::Diagnostic& d = *it->second;
      std::string pad;
      // Columns count from 1, so column 9 gets eight characters before the caret. A tab in the
      // line is repeated as a tab, which keeps the caret in place at any tab width; past the
      // line's end the pad goes on with spaces.
      for (int c = 0; c + 1 < d.column; ++c)
        pad += std::size_t(c) < lines[i].size() && lines[i][std::size_t(c)] == '\t' ? '\t' : ' ';
      s += "<span class=\"mark\"><span class=\"ln\"></span>" + pad + "^ " + html_text(d.message()) +
           "</span>";
      marked.insert(number);
    }
  }
  s += "</pre>\n";
  // Errors that point past the entry's text (the end of the file).
  for (const language::Diagnostic& d : e.errors)
    if (!marked.count(d.line + shift))
      s += "<p class=\"mark\">line " + std::to_string(d.line + shift) + ", column " +
           std::to_string(d.column) + ": " + html_text(d.message()) + "</p>\n";
}

// One line of a list of entries, linked from a page one folder down.
void append_entry_item(std::string& s, const SiteView& view, std::uint32_t index) {
  const SiteEntry& o = view.entries[index];
  const InputFile& of = view.inputs[o.file];
  s += "<li><a href=\"../" + entry_page_path(of, o) + "\">" + html_text(o.name) + "</a> " +
       html_text(of.name) + ", line " + std::to_string(o.line);
  if (!o.sources.empty()) s += " (" + html_text(joined(o.sources, ", ")) + ")";
  s += "</li>\n";
}

// The other entries that draw the same picture: all of them when they are
// few, else the first ones and a link to the group's own page, so that the
// pages of a large group do not each hold the whole group.
void append_same_pictures(std::string& s, const SiteView& view, const SiteEntry& e,
                          std::uint32_t index) {
  // Must come before the lookup: kNoGroup is not an index into the groups.
  if (e.group == kNoGroup) return;
  const Group& group = view.groups[e.group];
  s += "<h2>The same picture</h2>\n<ul class=\"same\">\n";
  std::size_t listed = 0;
  for (std::uint32_t other : group) {
    if (other == index) continue;
    // The entry itself is skipped before this test and not counted. In a group of 30 the loop
    // stops after 24 others, and 30 - 1 - 24 = 5 are left for the link below.
    if (group.size() > kSameListedInPlace && listed == kSameListedInPlace) break;
    append_entry_item(s, view, other);
    ++listed;
  }
  s += "</ul>\n";
  if (group.size() > kSameListedInPlace)
    s += "<p class=\"more\">and " + std::to_string(group.size() - 1 - listed) +
         " more: <a href=\"../" + group_page_path(view, e.group) + "\">all " +
         std::to_string(group.size()) + " entries that draw this picture</a></p>\n";
}

}  // namespace

std::string entry_page(const SiteView& view, std::uint32_t index, std::string_view text,
                       int text_line) {
  const SiteEntry& e = view.entries[index];
  const int first_line = text_line > 0 ? text_line : e.line;
  const InputFile& f = view.inputs[e.file];
  std::string role = role_label(f.role);
  std::string status(status_name(e.status));
  // The dash is UTF-8 already and is added after html_text, which would read its bytes as Latin-1.
  // The space after it also ends the hex escape, which would otherwise take in the f of "formula".
  std::string s = html_page_head(html_text(e.name) + " \xe2\x80\x94 formula gallery", "../");
  s +=
      "<body class=\"entry\">\n<nav><a href=\"../index.html\">\xe2\x86\x90 All entries</a></nav>\n";
  s += "<article" + html_attribute("data-name", e.name) + html_attribute("data-form-file", f.name) +
       " data-status=\"" + status + "\">\n<h1>" + html_text(e.name) + "</h1>\n";
  // Shows first_line and not e.line, so that it agrees with the numbers beside the formula.
  s += "<p class=\"meta\">" + html_text(f.name) + (role.empty() ? "" : " <i>" + role + "</i>") +
       ", line " + std::to_string(first_line) + " \xc2\xb7 <span class=\"st " + status + "\">" +
       status + "</span></p>\n";
  append_picture(s, view, e);
  append_entry_views(s, view, index);
  append_sources(s, e);
  append_formula(s, e, text, first_line, first_line - e.line);
  append_same_pictures(s, view, e, index);
  s += "</article>\n</body>\n</html>\n";
  return s;
}

// Lists every member without a limit, the first included, whose large picture stands for the
// group. The group must not be empty. Whether it should have a page is not tested here;
// has_group_page tells the caller.
std::string group_page(const SiteView& view, std::uint32_t group) {
  const Group& members = view.groups[group];
  const SiteEntry& first = view.entries[members.front()];
  std::string s = html_page_head("The same picture \xe2\x80\x94 formula gallery", "../");
  s +=
      "<body class=\"entry\">\n<nav><a href=\"../index.html\">\xe2\x86\x90 All entries</a></nav>\n";
  s += "<article>\n<h1>" + std::to_string(members.size()) + " entries draw the same picture</h1>\n";
  s += "<figure><img class=\"pic large\" src=\"../" + large_path(first.key) + "\" width=\"" +
       std::to_string(view.sizes.large_width()) + "\" height=\"" +
       std::to_string(view.sizes.large_height()) + "\" alt=\"\"></figure>\n";
  s += "<ul class=\"same\">\n";
  for (std::uint32_t member : members) append_entry_item(s, view, member);
  s += "</ul>\n</article>\n</body>\n</html>\n";
  return s;
}

}  // namespace tessera::site
