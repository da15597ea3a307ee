#include "site/view_settings.h"

#include "platform/whole_file.h"
#include "render/palette.h"

namespace tessera::site {
namespace {

std::string folder_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

render::RenderSettings view_settings(const render::KeyList& keys, int width, int height) {
  render::RenderSettings s;
  for (const auto& [key, value] : keys) render::apply_key(s, key, value);
  s.picture.width = width;
  s.picture.height = height;
  return s;
}

const std::string* ViewPalettes::map_bytes(const std::string& name, const std::string& par_path) {
  std::vector<std::string> places = {name};
  if (!name.empty() && name[0] != '/' && !folder_of(par_path).empty())
    places.push_back(folder_of(par_path) + name);
  for (const std::string& place : places) {
    auto known = maps_.find(place);
    if (known == maps_.end()) {
      std::string bytes, reason;
      std::optional<std::string> read;
      if (read_whole_file(platform_, place, bytes, reason)) read = std::move(bytes);
      known = maps_.emplace(place, std::move(read)).first;
    }
    if (known->second) return &*known->second;
  }
  return nullptr;
}

Palette ViewPalettes::palette(const render::RenderSettings& s, const std::string& par_path,
                              std::string& note) {
  if (s.map_file) {
    if (const std::string* bytes = map_bytes(*s.map_file, par_path))
      return render::parse_map(*bytes, s.picture.version);
    note = "map " + *s.map_file + " not found: drawn with the default palette";
    return render::default_palette();
  }
  if (s.colors) {
    std::string error;
    std::optional<render::Palette> p = render::parse_colors(*s.colors, &error);
    if (!p) throw render::KeyError(error);
    return *p;
  }
  return render::default_palette();
}

Digest view_key(const Digest& formula_key, const render::KeyList& keys, const Palette& palette) {
  Hasher h;
  h.text("view 1").u64(formula_key.hi).u64(formula_key.lo).u64(keys.size());
  for (const auto& [key, value] : keys) h.text(key).text(value);
  h.bytes(palette.data(), sizeof palette);
  return h.finish();
}

}  // namespace tessera::site
