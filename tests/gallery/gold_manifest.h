// The list of pictures the successor drew (its manifest.jsonl: one JSON
// object a line), as the comparison with render needs it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessera::golds {

class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GoldCase {
  std::string id;
  std::string par;           // relative to the corpus; "" for a plain formula
  std::string entry;         // the parameter set's name
  std::string formula_file;  // relative to the corpus
  std::string formula;       // the formula's name
  int width = 0;
  int height = 0;
  std::vector<std::string> keys;  // the set's keys that matter
  std::vector<std::pair<std::string, std::string>> key_values;
  std::string gif;  // relative to the golds folder
  bool single_colour = false;
  int colours_used = 0;  // colour indexes the picture holds
  // The set names a formula file the corpus lacks; the successor was given
  // formula_file instead, which holds a formula of the name the set asks for.
  bool formula_substituted = false;
  std::optional<std::string> par_text;  // a plain formula's one-entry set
  double id_seconds = 0;                // the successor's time, a rough guide
};

// Every case, in the file's order; throws ManifestError naming the line of
// a malformed one.
std::vector<GoldCase> read_manifest(std::string_view bytes);

}  // namespace tessera::golds
