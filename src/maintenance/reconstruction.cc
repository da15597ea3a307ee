#include "maintenance/reconstruction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formfiles/entry_writer.h"
#include "formfiles/form_file_table.h"
#include "formfiles/tag_line.h"
#include "formula/entry_scanner.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"

namespace tessera {
namespace {

constexpr const char* kOutput = "reconstr.frm";

constexpr const char* kHeader =
    "\n\nThe following formulas were extracted from TESSERA compilation files,\n"
    "because the identified source of the formula is %s.\n"
    "THE FOLLOWING MAY NOT INCLUDE ALL FORMULAS CONTAINED IN THE ORIGINAL SOURCE,\n"
    "AND DOES NOT INCLUDE INFORMATION FROM THE SOURCE OTHER THAN FORMULAS.\n"
    "THE FOLLOWING MAY THEREFORE BE AN INCOMPLETE RECONSTRUCTION OF THE SOURCE\n"
    "FILE, AND SHOULD NOT BE REDISTRIBUTED OR RENAMED SO AS TO GIVE THE IMPRESSION\n"
    "THAT IT IS THE COMPLETE SOURCE FILE.\n\n\n";

[[noreturn]] void bad_extension(Diagnostics& diag, Site site = Site()) {
  diag.err(Fmt("File to be reconstructed must have extension \".frm\" or \".par\"\n", site));
  diag.end_with_reference(site);
}

// A blank (space or tab) or a path separator may stand before the name.
bool is_separator_before_name(char c) {
  return c == ' ' || c == '\t' || c == '\\' || c == ':' || c == '/';
}

// Reads the next piece of a line: up to and including its line end, at most
// kLinePiece characters. Empty only at the end of the readable contents.
void read_line_piece(TextStream& stream, std::string& line) {
  line.clear();
  while (line.size() < kLinePiece) {
    int c = stream.get();
    if (c == kEof) break;
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
}

}  // namespace

bool tag_line_names(std::string_view line, std::string_view base) {
  if (line.find(kTagMark) == std::string_view::npos) return false;
  constexpr std::size_t kSearchFrom = 8;
  if (line.size() < kSearchFrom) return false;
  std::size_t at = line.find(base, kSearchFrom);
  return at != std::string_view::npos && is_separator_before_name(line[at - 1]);
}

std::int64_t reconstruct_file(Platform& platform, Diagnostics& diag, std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) bad_extension(diag);
  std::string_view extension = name.substr(dot);
  if (extension != ".frm" && extension != ".par") bad_extension(diag);

  const std::string base(base_name(name));
  // Sources are matched by file name alone: a directory typed before it
  // plays no part, and the note says so.
  if (has_path(name))
    diag.err("\n   (NOTE: reconstruction is done without regard to the file's directory)\n");

  // Listed before reconstr.frm is touched: a collection that cannot be
  // listed gets no section that claims it holds nothing of the file.
  std::vector<std::string> names;
  if (!platform.list_files("_", ".frm", names)) diag.list_failure();

  auto output = TextStream::open(platform, kOutput, OpenMode::append_read);
  if (!output) diag.open_failure(kOutput);
  diag.file(*output, kHeader, base);

  std::int64_t count = 0;
  std::string line;
  const bool fold = platform.names_ignore_case();
  for (const std::string& listed : names) {
    // Form files are created under their lower-case table names. Where names
    // keep their letter case, a listed name in any other case is somebody
    // else's file; where the file system ignores case, _A.FRM is _a.frm.
    const std::string form_name = fold ? to_lower(listed) : listed;
    if (!is_form_file(form_name)) continue;
    auto form = TextStream::open(platform, form_name, OpenMode::read);
    if (!form) diag.open_failure(form_name);
    entry_record record;
    while (find_next_entry(diag, *form, record, nullptr, false)) {
      const std::int64_t after = form->tell();  // just after the closing brace
      if (!form->seek(record.start_pos)) diag.read_write_failure();
      while (form->tell() < after) {
        read_line_piece(*form, line);
        if (line.empty()) diag.read_write_failure();
        if (tag_line_names(line, base)) {
          copy_entry(diag, *output, *form, record.start_pos, std::nullopt);
          ++count;
          break;
        }
      }
      if (!form->seek(after)) diag.read_write_failure();
    }
    if (!form->close()) diag.close_failure(form_name);
  }
  if (!output->close()) diag.close_failure(kOutput);
  return count;
}

}  // namespace tessera
