// Reading parameter sets as views and matching each with its entry.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "language/entry_finder.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "render/formula_search.h"
#include "render/par_file.h"
#include "site/view_formulas.h"
#include "site/view_settings.h"
#include "site/views.h"

namespace tessera::site {
namespace {

// Entries of a parameter file that are not parameter sets: formulas and
// the other kinds a .par may carry under a prefix.
bool is_prefixed(std::string_view name) {
  // Five characters hold the longest prefix, lsys:, and lowering them lets FRM:Blank count as
  // frm:. A name shorter than a prefix simply does not match it.
  const std::string lower = to_lower(name.substr(0, 5));
  for (std::string_view p : {"frm:", "ifs:", "par:", "lsys:"})
    if (lower.starts_with(p)) return true;
  return false;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Whether any source tag of the entry names a file of this base name.
bool tagged_with(const SiteEntry& e, std::string_view base) {
  // Both sides are lowered and the tag is cut to its base name, so the tag
  // ../lib/formula/julias.frm matches Julias.FRM.
  const std::string wanted = to_lower(base);
  for (const std::string& tag : e.sources)
    if (to_lower(base_name(tag)) == wanted) return true;
  return false;
}

// Turns one parameter file after another into view records, keeping its lookup tables, finder and
// palettes from file to file. The tables hold indexes into the survey's entries, so those must
// keep their order while the reader lives.
class Reader {
 public:
  Reader(Platform& platform, const Survey* survey, const PictureSizes& sizes, ViewSink& sink)
      : platform_(platform),
        survey_(survey),
        sizes_(sizes),
        sink_(sink),
        finder_(platform),
        palettes_(platform) {
    if (!survey) return;
    for (std::uint32_t i = 0; i < survey->inputs.size(); ++i)
      input_of_path_.emplace(survey->inputs[i].path, i);
    // The fill value, one past the last entry, stays for an input without entries, so nth_of_file
    // ends its walk there at once.
    first_of_file_.assign(survey->inputs.size() + 1, std::uint32_t(survey->entries.size()));
    // Going backwards lets the lowest index of each file overwrite the higher ones. It also fills
    // the name lists in descending order, which the loop below turns round so that the earliest
    // entry comes first.
    for (std::uint32_t i = std::uint32_t(survey->entries.size()); i-- > 0;) {
      const SiteEntry& e = survey->entries[i];
      first_of_file_[e.file] = i;
      by_name_[entry_name_key(e.name)].push_back(i);
    }
    for (auto& [name, list] : by_name_) std::reverse(list.begin(), list.end());
  }

  void read_file(std::uint32_t index, ViewTable& table) {
    const ParameterFile& file = table.files[index];
    std::string bytes, reason;
    if (!read_whole_file(platform_, file.path, bytes, reason)) {
      sink_.unreadable(file.path, reason);
      return;
    }
    finder_.know(file.path, bytes);
    const language::LineTable lines(bytes);
    std::size_t unclosed = 0;
    for (const render::ParEntry& e : render::par_entries(bytes, &unclosed)) {
      if (is_prefixed(e.name)) continue;
      // Sets are counted before they are read, so those that read_set reports or passes over are
      // in the number too.
      ++table.sets;
      read_set(index, file, bytes, lines, e, table);
    }
    // npos means that nothing was left open. Otherwise the position is where the open set's name
    // begins, and the name ends at the first blank, brace, semicolon or line end, or with the
    // file.
    if (unclosed != std::string::npos) {
      std::size_t end = bytes.find_first_of(" \t{;\r\n", unclosed);
      std::string name = bytes.substr(unclosed, end == std::string::npos ? end : end - unclosed);
      sink_.broken(file.path + ":" + std::to_string(lines.at(unclosed).line),
                   name + ": no '}' ends it; the sets after it are not read");
    }
  }

 private:
  void read_set(std::uint32_t index, const ParameterFile& file, const std::string& bytes,
                const language::LineTable& lines, const render::ParEntry& e, ViewTable& table) {
    const std::string where = file.path + ":" + std::to_string(lines.at(e.name_pos).line);
    const render::KeyList keys = render::parse_keys(e.body(bytes));
    render::RenderSettings s;
    try {
      s = view_settings(keys, sizes_.thumb_width, sizes_.thumb_height);
    } catch (const render::KeyError& k) {
      sink_.broken(where, std::string(e.name) + ": " + k.what());
      return;
    }
    // The keys are applied before the type is looked at, so a bad key is reported even in a set of
    // another type, while a readable set of another type is passed over in silence.
    if (s.type != "formula") return;
    if (s.formula_name.empty()) {
      sink_.broken(where, std::string(e.name) + ": names no formula (formulaname=)");
      return;
    }
    ViewRecord v;
    v.file = index;
    v.name = std::string(e.name);
    v.line = lines.at(e.name_pos).line;
    // The kept range is widened to whole lines, from the start of the name's line to the end of
    // the closing brace's, with text_end exclusive. Anything else on those lines comes along.
    v.text_begin = e.name_pos;
    while (v.text_begin > 0 && !is_line_end(bytes[v.text_begin - 1])) --v.text_begin;
    v.text_end = e.close_brace;
    while (v.text_end < bytes.size() && !is_line_end(bytes[v.text_end])) ++v.text_end;
    v.formula = s.formula_name;
    // When the key is given more than once, the last value stays.
    for (const auto& [key, value] : keys)
      if (key == "formulafile") v.formula_file = value;
    if (survey_) {
      // This settles the entry, or why there is none. Without a survey the view is still recorded,
      // but gets no entry and no key.
      match(v, s, file);
      if (v.entry != kNoEntry && !survey_->entries[v.entry].drawn())
        v.state = ViewState::undrawable;
      if (v.entry != kNoEntry && survey_->entries[v.entry].drawn()) {
        Palette palette;
        try {
          // The palette comes before the key because the key covers its colours. A missing map
          // only leaves a note, while a bad colors= list is reported and drops the view from the
          // table.
          palette = palettes_.palette(s, file.path, v.note);
        } catch (const render::KeyError& k) {
          sink_.broken(where, v.name + ": " + k.what());
          return;
        }
        v.key = view_key(survey_->entries[v.entry].key, keys, palette);
        v.state = ViewState::waiting;
      }
    }
    table.views.push_back(std::move(v));
  }

  // The entry of the site whose formula the set names, if any.
  void match(ViewRecord& v, const render::RenderSettings& s, const ParameterFile& file) {
    render::FormulaSearch search{s.formula_file, s.formula_name, file.path, {}};
    std::vector<std::string> tried;
    std::optional<render::FormulaLocation> found = render::locate_formula(search, finder_, &tried);
    const auto named = by_name_.find(entry_name_key(s.formula_name));
    // An empty list for candidates to refer to, which must live as long as that reference.
    const std::vector<std::uint32_t> none;
    const std::vector<std::uint32_t>& candidates = named == by_name_.end() ? none : named->second;
    if (found) {
      const std::string& opened = found->file;
      if (auto input = input_of_path_.find(opened); input != input_of_path_.end()) {
        // The occurrence tells apart formulas that share a name within one file.
        v.entry = nth_of_file(input->second, s.formula_name, found->occurrence);
        return;
      }
      // A file outside the site: the entry that is that formula, written
      // alike (the collection's copy of it, filed with its source tag).
      const std::optional<Digest> text = finder_.text_of(*found);
      // The first entry with the same text is kept while the search goes on for one whose tag also
      // names the opened file. Without a digest of the formula no candidate counts as alike, and
      // the view ends as outside.
      std::uint32_t alike = kNoEntry;
      for (std::uint32_t i : candidates) {
        const SiteEntry& e = survey_->entries[i];
        if (!text || e.text != *text) continue;
        if (tagged_with(e, base_name(opened))) {
          alike = i;
          break;
        }
        if (alike == kNoEntry) alike = i;
      }
      v.entry = alike;
      if (alike == kNoEntry) {
        v.found_in = opened;
        v.state = ViewState::outside;
      }
      return;
    }
    // No file gave the formula, so the name decides: with formulafile=other.frm and
    // formulaname=Julia, a Julia tagged other.frm wins over an earlier Julia.
    v.entry = preferred(candidates, base_name(s.formula_file), file.name);
    if (v.entry == kNoEntry) {
      for (const std::string& t : tried) v.found_in += (v.found_in.empty() ? "" : ", ") + t;
      v.state = ViewState::no_formula;
    }
  }

  // The occurrence-th entry of that name in an input file of the site.
  std::uint32_t nth_of_file(std::uint32_t file, const std::string& name, int occurrence) const {
    const std::string key = entry_name_key(name);
    // The occurrence counts from 0, and the counter moves only on a matching name, so 1 gives the
    // second entry of that name. The walk relies on the entries of one file standing together.
    int seen = 0;
    for (std::uint32_t i = first_of_file_[file];
         i < survey_->entries.size() && survey_->entries[i].file == file; ++i)
      if (entry_name_key(survey_->entries[i].name) == key && seen++ == occurrence) return i;
    return kNoEntry;
  }

  // Of the entries of a name: the one whose source tag names the formula
  // file, else the one that came from the set's own .par, else the first.
  std::uint32_t preferred(const std::vector<std::uint32_t>& candidates,
                          std::string_view formula_file, std::string_view par_name) const {
    if (candidates.empty()) return kNoEntry;
    // The formula file is tried on every candidate before the .par is, so a later entry tagged
    // with the formula file beats an earlier one tagged with the .par. An empty tag is skipped.
    for (std::string_view tag : {formula_file, par_name})
      for (std::uint32_t i : candidates)
        if (!tag.empty() && tagged_with(survey_->entries[i], tag)) return i;
    return candidates.front();
  }

  Platform& platform_;
  // Null when sets are read without being matched; the tables below then stay empty.
  const Survey* survey_;
  PictureSizes sizes_;
  ViewSink& sink_;
  ViewFormulaFinder finder_;
  ViewPalettes palettes_;
  std::unordered_map<std::string, std::uint32_t> input_of_path_;
  // Entry indexes in ascending order, by entry_name_key.
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_name_;
  std::vector<std::uint32_t> first_of_file_;
};

}  // namespace

// 2.0 gives 2000, while 0.0001 rounds to 0 and is raised to 1.
long budget_ms(double seconds) { return std::max(1L, std::lround(seconds * 1000)); }

// Thumbnails of 200x150 have 30,000 pixels against 480,000, so a budget of 2 s becomes 32 s.
// Thumbnails larger than the full size keep their own budget rather than a smaller one.
double large_budget(const ViewOptions& options) {
  const double pixels = double(options.sizes.thumb_width) * double(options.sizes.thumb_height);
  return options.budget * std::max(1.0, double(kLargeViewWidth) * kLargeViewHeight / pixels);
}

std::string_view view_state_text(const ViewRecord& view) {
  switch (view.state) {
    case ViewState::drawn: return "";
    case ViewState::over_budget: return "not drawn: over the budget";
    case ViewState::failed: return "not drawn: it could not be drawn";
    case ViewState::undrawable: return "not drawn: its formula does not draw";
    case ViewState::outside: return "not drawn: its formula is in a file outside the site";
    case ViewState::no_formula: return "not drawn: its formula is not found";
    case ViewState::waiting:
    case ViewState::unmatched: break;
  }
  return "not drawn";
}

ViewTable read_views(Platform& platform, std::vector<ParameterFile> files, const Survey* survey,
                     const PictureSizes& sizes, ViewSink& sink) {
  ViewTable table;
  table.files = std::move(files);
  Reader reader(platform, survey, sizes, sink);
  // Reading in index order keeps the views of one file together in the table, which view_texts
  // depends on.
  for (std::uint32_t i = 0; i < table.files.size(); ++i) reader.read_file(i, table);
  return table;
}

void show_views(ViewTable& table, std::deque<SiteEntry>& entries) {
  table.of_entry.assign(entries.size(), {});
  table.shown.assign(entries.size(), kNoEntry);
  // Views from the .par an entry came from first, then the others, each
  // part in input order.
  for (int pass = 0; pass < 2; ++pass)
    for (std::uint32_t v = 0; v < table.views.size(); ++v) {
      const ViewRecord& r = table.views[v];
      if (r.entry == kNoEntry) continue;
      // Each matched view passes this test in exactly one of the two passes, so it is listed once.
      const bool own = tagged_with(entries[r.entry], table.files[r.file].name);
      if (own == (pass == 0)) table.of_entry[r.entry].push_back(v);
    }
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    SiteEntry& e = entries[i];
    // The first view drawn that is not all one colour; when every view
    // drawn is, the first of them, unless the default picture shows more.
    std::uint32_t first_drawn = kNoEntry;
    for (std::uint32_t v : table.of_entry[i]) {
      const ViewRecord& r = table.views[v];
      if (r.state != ViewState::drawn) continue;
      if (first_drawn == kNoEntry) first_drawn = v;
      if (!r.blank) {
        table.shown[i] = v;
        break;
      }
    }
    // Reached without a choice when no drawn view shows more than one colour. A default picture
    // that does show something then stays, and shown remains kNoEntry.
    if (table.shown[i] == kNoEntry && (e.blank || !e.drawn())) table.shown[i] = first_drawn;
    // An entry in error keeps that status even when a view is shown for it.
    if (table.shown[i] == kNoEntry || e.status == EntryStatus::error) continue;
    if (table.views[table.shown[i]].blank)
      e.status = EntryStatus::blank;
    else if (e.status == EntryStatus::blank)
      e.status = EntryStatus::ok;
  }
}

std::vector<std::string> view_texts(Platform& platform, const ViewTable& table) {
  std::vector<std::string> texts(table.views.size());
  std::uint32_t v = 0;
  for (std::uint32_t f = 0; f < table.files.size(); ++f) {
    // Takes the run of views that belong to file f, so each file is read once, and a file without
    // views not at all.
    const std::uint32_t first = v;
    while (v < table.views.size() && table.views[v].file == f) ++v;
    if (first == v) continue;
    std::string bytes, reason;
    if (!read_whole_file(platform, table.files[f].path, bytes, reason)) continue;
    for (std::uint32_t k = first; k < v; ++k) {
      const ViewRecord& r = table.views[k];
      // The offsets date from the first reading, and a file that has since become shorter may end
      // before them. The text then stays empty.
      if (r.text_end > bytes.size() || r.text_begin > r.text_end) continue;
      std::string text = bytes.substr(r.text_begin, r.text_end - r.text_begin);
      // The file changed since it was read: its sets may stand elsewhere.
      if (text.find(r.name) == std::string::npos) continue;
      texts[k] = std::move(text);
    }
  }
  return texts;
}

}  // namespace tessera::site
