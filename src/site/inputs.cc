#include "site/inputs.h"

#include <array>
#include <memory>

#include "language/entry_finder.h"
#include "platform/paths.h"

namespace tessera::site {
namespace {

constexpr std::array<std::string_view, 39> kStems = {
    "a",  "b",   "c",   "d",   "e",   "f",   "g",   "h",   "i",   "j",   "k",   "l",   "m",
    "n",  "o",   "p",   "q",   "r",   "s",   "t",   "u",   "v",   "w",   "x",   "y",   "z",
    "vk", "vk0", "vk1", "vk2", "vk3", "vk4", "vk5", "vk6", "vk7", "vk8", "vk9", "num", "chr"};

}  // namespace

FileRole role_of(std::string_view name) {
  if (name == "_extra.frm") return FileRole::extra;
  if (!name.starts_with("_") || !name.ends_with(".frm")) return FileRole::given;
  std::string_view stem = name.substr(1, name.size() - 5);
  bool twin = stem.ends_with("_dup");
  if (twin) stem.remove_suffix(4);
  for (std::string_view s : kStems)
    if (s == stem) return twin ? FileRole::twin : FileRole::main;
  return FileRole::given;
}

std::vector<InputFile> collect_inputs(Platform& platform, const std::vector<std::string>& paths,
                                      const UnreadableReport& unreadable) {
  std::vector<InputFile> out;
  for (const std::string& path : paths) {
    if (!platform.is_directory(path)) {
      out.push_back({path, std::string(base_name(path)), role_of(base_name(path))});
      continue;
    }
    std::vector<std::string> names;
    if (!platform.directory_files(path, names)) {
      unreadable(path, platform.error_text(platform.last_error()));
      continue;
    }
    std::string prefix = path;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    bool form_files = false;
    for (const std::string& n : names) form_files = form_files || role_of(n) != FileRole::given;
    for (const std::string& n : names) {
      FileRole role = role_of(n);
      if (form_files ? role != FileRole::given : language::is_formula_file_name(n))
        out.push_back({prefix + n, n, role});
    }
  }
  return out;
}

std::vector<ReadInput> read_inputs(Platform& platform, const std::vector<std::string>& paths,
                                   ReadingHolds& holds, const UnreadableReport& unreadable) {
  std::vector<ReadInput> out;
  for (const std::string& path : paths) {
    const std::string directory =
        platform.is_directory(path) ? path : ReadingHolds::directory_of(path);
    std::unique_ptr<DirectoryLock> hold;
    if (!holds.hold(directory, hold)) {
      unreadable(path, platform.error_text(platform.last_error()));
      continue;
    }
    for (InputFile& file : collect_inputs(platform, {path}, unreadable)) {
      ReadInput& in = out.emplace_back();
      in.file = std::move(file);
      std::string reason;
      in.readable = read_whole_file(platform, in.file.path, in.bytes, reason);
      if (!in.readable) unreadable(in.file.path, reason);
    }
  }
  return out;
}

}  // namespace tessera::site
