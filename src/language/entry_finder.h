// Finds formula entries in the bytes of a formula (.frm) or parameter (.par)
// file the way the drawing program does when it lists and loads formulas:
// every byte counts (a Ctrl-Z is ordinary, CR and LF both end a line), the
// body runs to the first '}' outside a ';' comment, and in a parameter file
// only the entries named frm:NAME are formulas.
//
// This is deliberately not the filing scanner of the formula/ directory,
// which reads files in the DOS text convention.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::language {

enum class FileKind { formula, parameter };

// A parameter file is one whose name ends in ".par" (any letter case).
FileKind file_kind_for(std::string_view file_name);
// A formula or parameter file: a name ending in ".frm" or ".par" (any case).
bool is_formula_file_name(std::string_view file_name);

struct FoundEntry {
  // The name as written in the header; in a parameter file without its
  // "frm:" prefix.
  std::string name;
  std::size_t header_pos = 0;   // first byte of the header line's name
  std::size_t name_pos = 0;     // where the formula reader starts: after "frm:" in a .par
  int line = 0;                 // line of the header, counted from 1
  std::size_t open_brace = 0;   // the '{' that opens the body
  std::size_t close_brace = 0;  // the '}' that closes it
  // In a formula file: the name begins with frm:, ifs:, par: or lsys:, so a
  // formula browser does not list it (it is still a formula entry).
  bool prefixed = false;

  std::string_view body(std::string_view bytes) const {
    return bytes.substr(open_brace + 1, close_brace - open_brace - 1);
  }
};

// Every formula entry of the file, in file order ("comment" entries and
// entries without a name left out).
std::vector<FoundEntry> find_entries(std::string_view bytes, FileKind kind);

// The first entry whose name matches `name` in its first 18 characters,
// ignoring letter case (in a parameter file `name` is given without "frm:").
std::optional<FoundEntry> find_entry(std::string_view bytes, FileKind kind, std::string_view name);

// Line and column (both from 1; the column counts bytes) of byte offsets in
// a file, or in a part of one that begins at line `first_line`, column
// `first_column` of it. CR LF, a lone LF and a lone CR each end a line.
class LineTable {
 public:
  explicit LineTable(std::string_view bytes, int first_line = 1, int first_column = 1);
  struct Position {
    int line;
    int column;
  };
  Position at(std::size_t offset) const;

 private:
  std::vector<std::size_t> starts_;
  int first_line_, first_column_;
};

// The entries of a file read piece by piece, as find_entries() finds them,
// holding only the bytes from the entry or line being read on: memory is a
// small multiple of the file's longest entry (or line before a '{'),
// whatever its size. `read` is called for the next bytes (the count, 0 at
// the end, -1 on an error); `each` gets every formula entry in order, with
// its text (name to closing brace) as `bytes`, the entry's places in it,
// and the lines of that text as they are in the file. False when a read
// failed.
using ReadMore = std::function<long(char* buffer, std::size_t size)>;
using EachEntry =
    std::function<void(std::string_view bytes, const FoundEntry& entry, const LineTable& lines)>;
bool stream_entries(FileKind kind, const ReadMore& read, const EachEntry& each,
                    std::size_t piece = 64 * 1024);

}  // namespace tessera::language
