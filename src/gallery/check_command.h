// tessera-gallery check FILE...: reads every formula entry of the files
// given and of the entry files of the directories given (at every depth, as
// site/collection_files.h says) as the drawing program reads them, and
// reports for each one OK or its errors, with line, column and the drawing
// program's own message. Writes nothing but its report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gallery/command_options.h"
#include "language/entry_finder.h"
#include "language/messages.h"
#include "platform/platform.h"

namespace tessera::gallery {

enum class CheckFormat { text, json };

struct CheckOptions {
  CheckFormat format = CheckFormat::text;
  std::vector<std::string> paths;
};

// The arguments after "check"; throws UsageError.
CheckOptions parse_check_arguments(const std::vector<std::string>& args);

struct EntryVerdict {
  std::string file;   // as given (a directory's files as DIR/NAME)
  std::string entry;  // as written in its header, without a .par's "frm:"
  int line = 0;       // the header's line
  std::vector<language::Diagnostic> errors;
  bool ok() const { return errors.empty(); }
};

// The verdicts for the entries of one file's bytes.
std::vector<EntryVerdict> check_bytes(const std::string& file, std::string_view bytes,
                                      language::FileKind kind);

// Text: "FILE:LINE: ENTRY: OK" or one "FILE:LINE:COLUMN: ENTRY: MESSAGE"
// per error, the file and the entry shown as escape_control_bytes() makes
// them. JSON: one object of the array (without separator).
std::string text_lines(const EntryVerdict& v);
std::string json_object(const EntryVerdict& v);
// A JSON string literal; control bytes, DEL and bytes above 0x7F as \u00XX.
std::string json_string(std::string_view s);

// Runs the check; returns the exit code (0 all OK, 1 any error, a path
// missing, a file that could not be read or a directory with nothing to
// read).
int run_check(Platform& platform, const CheckOptions& options);

// "check" with its arguments, as main() dispatches it.
int check_command(Platform& platform, const std::vector<std::string>& args);

// The command's name, usage line and options.
extern const CommandDescription kCheckCommand;

}  // namespace tessera::gallery
