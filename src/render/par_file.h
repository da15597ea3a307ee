// Parameter files (.par): finding an entry `name { keys }` and applying its
// keys, in order, to a picture description. Options given on the command
// line are applied the same way after the entry's keys.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/picture.h"
#include "render/view_windows.h"

namespace tessera::render {

// A key that cannot be applied: its message names the key and the value.
class KeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using KeyList = std::vector<std::pair<std::string, std::string>>;

// An entry where it stands in the file: its name, the offset of the name
// on its header line, and those of the braces around its body.
struct ParEntry {
  std::string_view name;
  std::size_t name_pos = 0;
  std::size_t open_brace = 0;
  std::size_t close_brace = 0;
  std::string_view body(std::string_view bytes) const {
    return bytes.substr(open_brace + 1, close_brace - open_brace - 1);
  }
};

// Every entry of the file, in order. An entry whose body is never closed
// ends the file's entries: `unclosed` then gets the offset of its name
// (else npos).
std::vector<ParEntry> par_entries(std::string_view bytes, std::size_t* unclosed = nullptr);

// The body of entry `name` (compared ignoring case), or nothing.
std::optional<std::string> find_par_entry(std::string_view bytes, std::string_view name);
// The names of the file's entries, in order.
std::vector<std::string> par_entry_names(std::string_view bytes);

// The keys of an entry's body: comments dropped, continued lines joined,
// key names (and most values) lower-cased.
KeyList parse_keys(std::string_view body);

// Everything the keys decide besides the picture itself.
struct RenderSettings {
  Picture picture = shipped_defaults();
  std::string type = "formula";
  std::string formula_file = "id.frm";
  std::string formula_name;
  std::optional<std::string> colors;    // a compressed list
  std::optional<std::string> map_file;  // colors=@name or map=
  // Keys given whose effect is not drawn, as "key=value".
  std::vector<std::string> unsupported;
  // viewwindows=, as given: the picture's size is the window's on the
  // screen the picture would otherwise fill (see window_size).
  std::optional<ViewWindows> view_windows;
  std::string view_windows_text;
};

// Applies one key; throws KeyError for a value it cannot take.
void apply_key(RenderSettings& s, const std::string& key, const std::string& value);

// The keys given whose effect is not drawn, once all are applied.
std::vector<std::string> keys_not_drawn(const RenderSettings& s);

// Turns "1960" style reset values into a version (see picture.h).
int version_from_reset(std::string_view value);

}  // namespace tessera::render
