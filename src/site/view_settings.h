// A parameter set read for a view: its keys applied, in order, as the
// render command applies them, to a picture of the size wanted, its palette
// found, and the key of the cache that covers all of it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "render/library_files.h"
#include "render/par_file.h"
#include "site/digest.h"
#include "site/thumbnail_renderer.h"

namespace tessera::site {

// The keys of a set's body applied to a picture of width x height; throws
// render::KeyError for a key it cannot take.
render::RenderSettings view_settings(const render::KeyList& keys, int width, int height);

// The palettes of views: a colors= list, or a map file (colors=@NAME, map=)
// found as the library search finds it (render/library_files.h), each read
// once. A map that cannot be found or read is no failure: the default
// palette, and a note that says so.
class ViewPalettes {
 public:
  explicit ViewPalettes(Platform& platform) : platform_(platform), files_(platform) {}
  // Throws render::KeyError for a colors= list that is not one.
  Palette palette(const render::RenderSettings& settings, const std::string& par_path,
                  std::string& note);

 private:
  const std::string* map_bytes(const std::string& name, const std::string& par_path);
  Platform& platform_;
  render::PlatformLibraryFiles files_;
  std::map<std::string, std::optional<std::string>> found_;  // by name and parameter file
  std::map<std::string, std::optional<std::string>> maps_;   // by path
};

// The cache key of a view: the formula's own key (the formula, the
// renderer and the sizes), every key of the set in order, whether the
// drawing code draws it or not, and the palette's colours, so that a
// change of any of them draws the view again.
Digest view_key(const Digest& formula_key, const render::KeyList& keys, const Palette& palette);

}  // namespace tessera::site
