/*
 * Applies a set's keys to render settings, finds the palette they ask for and hashes both into the
 * view's cache key. Map files go through two caches, one from name and parameter file to path, one
 * from path to bytes, so sets that share a map share one reading.
 */
#include "site/view_settings.h"

#include "platform/whole_file.h"
#include "render/palette.h"

namespace tessera::site {
render::RenderSettings view_settings(const render::KeyList& keys, int width, int height) {
  render::RenderSettings s;
  for (const auto& [key, value] : keys) render::apply_key(s, key, value);
  // Set after the keys, so the wanted size wins over any size they give.
  s.picture.width = width;
  s.picture.height = height;
  return s;
}

const std::string* ViewPalettes::map_bytes(const std::string& name, const std::string& par_path) {
  const std::string asked = name + "\n" + par_path;
  auto found = found_.find(asked);
  // A failed search is stored as well, as an empty optional, and is not repeated. The returned
  // pointer leads into maps_, whose elements stay in place as others are added.
  if (found == found_.end())
    found = found_.emplace(asked, render::find_map_file(name, par_path, {}, files_)).first;
  if (!found->second) return nullptr;
  auto known = maps_.find(*found->second);
  if (known == maps_.end()) {
    std::string bytes, reason;
    std::optional<std::string> read;
    if (read_whole_file(platform_, *found->second, bytes, reason)) read = std::move(bytes);
    known = maps_.emplace(*found->second, std::move(read)).first;
  }
  return known->second ? &*known->second : nullptr;
}

Palette ViewPalettes::palette(const render::RenderSettings& s, const std::string& par_path,
                              std::string& note) {
  // A map file takes precedence over a colour list.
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
