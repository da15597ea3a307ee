#include "site/view_formulas.h"

#include "language/entry_finder.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "site/entry_facts.h"

namespace tessera::site {
namespace {

// The name asked for, without the "frm:" a parameter file's formulas are
// asked for with; "" when a parameter file is asked for anything else.
std::string wanted_name(std::string_view file, std::string_view name) {
  if (language::file_kind_for(file) != language::FileKind::parameter) return std::string(name);
  if (!to_lower(name.substr(0, 4)).starts_with("frm:")) return "";
  return std::string(name.substr(4));
}

}  // namespace

std::string entry_name_key(std::string_view name) { return to_lower(name.substr(0, 18)); }

std::string ViewFormulaFinder::find_ignoring_case(const std::string& file) {
  std::size_t slash = file.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
  const std::string prefix = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  const std::string wanted = to_lower(slash == std::string::npos ? file : file.substr(slash + 1));
  std::vector<std::string> names;
  if (!platform_.directory_files(dir, names)) return "";
  for (const std::string& n : names)
    if (to_lower(n) == wanted) return prefix + n;
  return "";
}

void ViewFormulaFinder::know(const std::string& path, std::string_view bytes) {
  Summary s;
  s.opened_as = path;
  for (const language::FoundEntry& e : language::find_entries(bytes, language::file_kind_for(path)))
    s.entries.emplace_back(entry_name_key(e.name), text_digest(bytes, e));
  files_[path] = std::move(s);
}

const ViewFormulaFinder::Summary* ViewFormulaFinder::summary(const std::string& file) {
  auto found = files_.find(file);
  if (found == files_.end()) {
    std::string bytes, reason, opened = file;
    bool read = read_whole_file(platform_, file, bytes, reason);
    if (!read) {
      opened = find_ignoring_case(file);
      read = !opened.empty() && read_whole_file(platform_, opened, bytes, reason);
    }
    if (read) {
      know(file, bytes);
      files_[file]->opened_as = opened;
    } else {
      files_[file] = std::nullopt;
    }
    found = files_.find(file);
  }
  return found->second ? &*found->second : nullptr;
}

bool ViewFormulaFinder::holds(const std::string& file, const std::string& name) {
  const std::string wanted = wanted_name(file, name);
  const Summary* s = wanted.empty() ? nullptr : summary(file);
  if (!s) return false;
  const std::string key = entry_name_key(wanted);
  for (const auto& [n, digest] : s->entries)
    if (n == key) return true;
  return false;
}

std::string ViewFormulaFinder::opened_as(const std::string& file) {
  const Summary* s = summary(file);
  return s ? s->opened_as : file;
}

std::optional<Digest> ViewFormulaFinder::text_of(const render::FormulaLocation& where) {
  const std::string wanted = wanted_name(where.file, where.name);
  const Summary* s = wanted.empty() ? nullptr : summary(where.file);
  if (!s) return std::nullopt;
  const std::string key = entry_name_key(wanted);
  int seen = 0;
  for (const auto& [n, digest] : s->entries)
    if (n == key && seen++ == where.occurrence) return digest;
  return std::nullopt;
}

}  // namespace tessera::site
