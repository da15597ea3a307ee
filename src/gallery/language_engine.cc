/*
 * Finds formula entries in files, compiles them and wraps the result for drawing. The lookups and
 * load all take their text from one cache of file contents, so within an engine's life they agree
 * with each other even if a file changes on disk. collection_entries numbers the matches within a
 * file, and load takes such a number to pick the same entry again, so both must count in the same
 * order and by the same name rule.
 */
#include "gallery/language_engine.h"

#include <algorithm>

#include "gallery/check_command.h"
#include "language/entry_finder.h"
#include "language/machine.h"
#include "language/program.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace tessera::gallery {
namespace {

using language::FileKind;
using language::FoundEntry;

// The name the entry finder is given: a parameter file's formulas are asked
// for as "frm:NAME".
std::string finder_name(FileKind kind, const std::string& name) {
  // "frm:Lake" becomes "Lake" in a parameter file; in a formula file the name is left as it is.
  if (kind == FileKind::parameter && to_lower(name).starts_with("frm:")) return name.substr(4);
  return name;
}

// Names compare in their first 18 characters, ignoring letter case.
bool same_name(std::string_view a, std::string_view b) {
  // Names that differ only from the 19th character on are therefore the same name.
  return to_lower(a.substr(0, 18)) == to_lower(b.substr(0, 18));
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The occurrence-th entry of that name.
std::optional<FoundEntry> nth_entry(const std::string& bytes, FileKind kind,
                                    const std::string& name, int occurrence) {
  if (occurrence == 0) return language::find_entry(bytes, kind, name);
  int seen = 0;
  for (const FoundEntry& e : language::find_entries(bytes, kind))
    if (same_name(e.name, name) && seen++ == occurrence) return e;
  return std::nullopt;
}

}  // namespace

std::string source_tag_of(std::string_view body) {
  constexpr std::string_view kMark = ";SOURCE:";
  std::size_t at = body.find(kMark);
  if (at == std::string_view::npos) return "";
  std::size_t from = at + kMark.size();
  std::size_t end = body.find_first_of("\r\n", from);
  // Without a line end the tag runs to the end of the body, since substr cuts an npos length to
  // what is left.
  std::string_view tag = body.substr(from, end == std::string_view::npos ? end : end - from);
  while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
  while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
  return std::string(tag);
}

// The pointer stays valid as long as the engine: the strings live on the heap and no entry is
// removed from the map.
const std::string* LanguageEngine::bytes(const std::string& file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    auto read = std::make_unique<std::string>();
    std::string reason;
    // The null is stored as well, so a file that could not be read is not tried again.
    if (!read_whole_file(platform_, file, *read, reason)) read.reset();
    it = files_.emplace(file, std::move(read)).first;
  }
  return it->second.get();
}

bool LanguageEngine::holds(const std::string& file, const std::string& name) {
  const std::string* b = bytes(file);
  if (!b) return false;
  const FileKind kind = language::file_kind_for(file);
  // A parameter file's formula is found only under its full name: "frm:inner" can match, "inner"
  // cannot.
  if (kind == FileKind::parameter && !to_lower(name).starts_with("frm:")) return false;
  return language::find_entry(*b, kind, finder_name(kind, name)).has_value();
}

std::vector<render::CollectionEntry> LanguageEngine::collection_entries(const std::string& folder,
                                                                        const std::string& name) {
  std::vector<render::CollectionEntry> found;
  std::vector<std::string> names;
  if (!platform_.directory_files(folder.empty() ? "." : folder, names)) return found;
  // Makes the result independent of the order in which the platform lists the folder.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (n.empty() || n[0] != '_' || !to_lower(n).ends_with(".frm")) continue;
    const std::string file = join(folder, n);
    const std::string* b = bytes(file);
    if (!b) continue;
    // Starts again at 0 for each file, as load counts within one file.
    int occurrence = 0;
    for (const FoundEntry& e : language::find_entries(*b, FileKind::formula)) {
      if (!same_name(e.name, name)) continue;
      found.push_back({file, occurrence++, source_tag_of(e.body(*b))});
    }
  }
  return found;
}

std::unique_ptr<LoadedFormula> LanguageEngine::load(const render::FormulaLocation& where,
                                                    std::string& message) {
  const std::string* b = bytes(where.file);
  if (!b) {
    message = "cannot read " + where.file;
    return nullptr;
  }
  const FileKind kind = language::file_kind_for(where.file);
  auto entry = nth_entry(*b, kind, finder_name(kind, where.name), where.occurrence);
  if (!entry) {
    message = "no formula " + where.name + " in " + where.file;
    return nullptr;
  }
  language::CompileResult r = language::Program::compile(*b, *entry);
  if (!r.ok()) {
    // As the check reports it: every error with its line and column.
    EntryVerdict verdict{where.file, entry->name, entry->line, r.errors};
    message = text_lines(verdict);
    // The caller ends the line itself; a message of several errors keeps the line breaks between
    // them.
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return nullptr;
  }
  // The lambda below holds its own reference, so the program outlives this call and is shared by
  // the machines made from it.
  std::shared_ptr<const language::Program> program = r.program;
  return make_machine_formula<language::Machine>(program->symmetry_name(),
                                                 program->reads_before_set(),
                                                 [program] { return language::Machine(program); });
}

}  // namespace tessera::gallery
