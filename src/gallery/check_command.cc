/*
 * Turns a list of paths into verdicts on the formulas found in them, printed as text lines or one
 * JSON array. Control runs from check_command through the argument parser to run_check, which
 * takes the paths in the order given: check_path gathers the results of one path while its
 * directories are held, and only then does Report write them. Files and bytes in memory go through
 * the same check_pieces, so both are compiled alike. Report carries the state of the run, its
 * counters and the JSON punctuation still owed, so begin must come first and end last; the
 * counters decide the exit code.
 */
#include "gallery/check_command.h"

#include <algorithm>
#include <memory>

#include "gallery/command.h"
#include "gallery/verdict_records.h"
#include "language/program.h"
#include "platform/console.h"
#include "platform/control_bytes.h"
#include "platform/reading_holds.h"
#include "site/collection_files.h"

namespace tessera::gallery {
namespace {

using language::Diagnostic;
using language::FileKind;

// The count picks the whole phrase, so a verb can agree with its noun: 1 gives "1 directory
// holds", while 0 and 2 take "directories hold".
std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Report {
 public:
  Report(Platform& platform, CheckFormat format) : console_(platform), format_(format) {}

  void begin() {
    // Held back until the first entry, so that a run without entries never prints it and end can
    // write "[]" whole.
    if (format_ == CheckFormat::json) pending_ = "[";
  }

  void entry(const EntryVerdict& v) {
    ++entries_;
    if (!v.ok()) ++failed_;
    if (format_ == CheckFormat::json) {
      // The separator goes before each object, because it is not known yet whether another
      // follows: the first comes after "[" and a line break, the second after a comma and a line
      // break.
      write(pending_ + (entries_ == 1 ? "\n" : ",\n") + json_object(v));
      pending_.clear();
    } else {
      write(text_lines(v));
    }
  }

  void file_read() { ++files_; }

  void path_failed(const std::string& path, const std::string& reason, site::PathFault fault) {
    // The conditional yields the counter itself, so exactly one of the two goes up. The message
    // goes to standard error, which keeps standard output a valid array in JSON mode.
    ++(fault == site::PathFault::empty ? empty_ : unreadable_);
    if (!console_.write(ConsoleStream::err, std::string(kProgram) + ": " +
                                                escape_control_bytes(path) + ": " + reason + "\n"))
      throw OutputError("standard error");
  }

  void end() {
    if (format_ == CheckFormat::json) {
      write(entries_ == 0 ? "[]\n" : "\n]\n");
    } else {
      // failed_ counts entries, not messages: a formula with two errors has two lines above but
      // adds 1 here.
      std::string total = plural(entries_, "formula", "formulas") + " in " +
                          plural(files_, "file", "files") + ": " +
                          std::to_string(entries_ - failed_) + " OK, " + std::to_string(failed_) +
                          " with errors";
      if (unreadable_ > 0)
        total += "; " + plural(unreadable_, "file", "files") + " could not be read";
      if (empty_ > 0)
        total +=
            "; " + plural(empty_, "directory holds", "directories hold") + " no .frm or .par file";
      write(total + "\n");
    }
    // A failure that first shows at the flush must throw as well, or a lost report could still end
    // with exit code 0.
    if (!console_.flush_all()) throw OutputError("standard output");
  }

  // Finding no entries is no failure: a file of comments alone leaves these three counters at 0.
  bool all_ok() const { return failed_ == 0 && unreadable_ == 0 && empty_ == 0; }
  Console& console() { return console_; }

 private:
  void write(const std::string& s) {
    if (!console_.write(ConsoleStream::out, s)) throw OutputError("standard output");
  }

  Console console_;
  CheckFormat format_;
  std::string pending_;
  long entries_ = 0, failed_ = 0, files_ = 0, unreadable_ = 0, empty_ = 0;
};

// What the check found in one file.
struct FileCheck {
  std::string path;
  bool read = false;
  std::string reason;  // why it could not be read
  VerdictRecords verdicts;
  site::PathFault fault = site::PathFault::unreadable;  // when not read
};

// Compiles every entry as the file is read, piece by piece: one entry is in
// memory at a time besides the records of the verdicts.
bool check_pieces(FileKind kind, const language::ReadMore& read, VerdictRecords& out) {
  return language::stream_entries(
      kind, read,
      [&](std::string_view bytes, const language::FoundEntry& e, const language::LineTable& lines) {
        out.add(e.name, e.line, language::Program::compile(bytes, e, lines).errors);
      });
}

FileCheck check_file(Platform& platform, const std::string& path) {
  FileCheck c{path, false, "", VerdictRecords()};
  std::unique_ptr<File> f = platform.open(path, OpenMode::read);
  if (!f) {
    c.reason = platform.error_text(platform.last_error());
    return c;
  }
  const bool read = check_pieces(
      language::file_kind_for(path),
      [&](char* buffer, std::size_t n) { return f->read(buffer, n); }, c.verdicts);
  // Fetched before close, which could replace the platform's last error.
  if (!read) c.reason = platform.error_text(platform.last_error());
  // As the left operand, close runs even after a failed read; its own error counts only if the
  // read succeeded, so the first reason stands.
  if (!f->close() && read) c.reason = platform.error_text(platform.last_error());
  c.read = c.reason.empty();
  // Verdicts gathered before a failure are dropped, so a file is reported either in full or as
  // unreadable, never as both.
  if (!c.read) c.verdicts.clear();
  return c;
}

// The files of one path (a file, or a directory's entry files at every
// depth), each directory's checked under one reading hold of it; the report
// is written after the holds have gone.
std::vector<FileCheck> check_path(Platform& platform, ReadingHolds& holds,
                                  const std::string& path) {
  std::vector<FileCheck> checks;
  site::DirectoryReading reading;
  reading.hold = [&](const std::string& directory, std::unique_ptr<DirectoryLock>& hold) {
    return holds.hold(directory, hold);
  };
  // The files are checked inside this callback, not after add_entry_files returns, because by then
  // the hold may be gone and tessera could be changing them.
  reading.read = [&](const std::vector<site::InputFile>& files) {
    for (const site::InputFile& f : files) checks.push_back(check_file(platform, f.path));
  };
  // Failures join the same list as the checked files, so run_check reports both in the order they
  // turned up.
  const site::PathReport failed = [&](const std::string& where, const std::string& reason,
                                      site::PathFault fault) {
    checks.push_back({where, false, reason, VerdictRecords(), fault});
  };
  std::vector<site::InputFile> found;
  site::add_entry_files(platform, path, found, failed, reading);
  return checks;
}

}  // namespace

constexpr OptionRow kCheckOptions[] = {
    {"--format", "text|json", "the report: text lines (the default) or one JSON array"},
};

const CommandDescription kCheckCommand{
    "check", "[--format text|json] FILE|DIRECTORY...",
    "report which formulas of .frm and .par files parse, and what is wrong with the rest",
    kCheckOptions};

CheckOptions parse_check_arguments(const std::vector<std::string>& args) {
  CommandWords words = split_command_words(kCheckCommand, args);
  CheckOptions o;
  o.paths = std::move(words.operands);
  for (const auto& [option, value] : words.options) {
    // An option added to kCheckOptions without a branch here ends in this throw instead of being
    // ignored.
    if (option->name != "--format") throw unhandled_option(kCheckCommand, *option);
    if (value == "text")
      o.format = CheckFormat::text;
    else if (value == "json")
      o.format = CheckFormat::json;
    else
      throw UsageError("check: --format is text or json, not '" + value + "'");
  }
  // Tested after the options, so a bad --format value is reported ahead of a missing path.
  if (o.paths.empty()) throw UsageError("check: no file or directory given");
  return o;
}

std::vector<EntryVerdict> check_bytes(const std::string& file, std::string_view bytes,
                                      FileKind kind) {
  VerdictRecords verdicts;
  check_pieces(
      kind,
      [&](char* buffer, std::size_t n) {
        // Hands out the view piece by piece and shortens it: 10 bytes with room for 4 give 4, 4, 2
        // and then 0, the end of the input. Only the local view moves, not the caller's.
        n = std::min(n, bytes.size());
        std::copy_n(bytes.data(), n, buffer);
        bytes.remove_prefix(n);
        return long(n);
      },
      verdicts);
  std::vector<EntryVerdict> out;
  verdicts.for_each([&](std::string_view entry, int line, const std::vector<Diagnostic>& errors) {
    out.push_back({file, std::string(entry), line, errors});
  });
  return out;
}

std::string text_lines(const EntryVerdict& v) {
  const std::string file = escape_control_bytes(v.file), entry = escape_control_bytes(v.entry);
  // A good entry is placed by its header's line, a bad one by the line and column of each error.
  if (v.ok()) return file + ":" + std::to_string(v.line) + ": " + entry + ": OK\n";
  std::string s;
  for (const Diagnostic& d : v.errors) {
    s += file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + entry + ": ";
    s += d.message();
    s += "\n";
  }
  return s;
}

std::string json_string(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, 0xE9 would be negative and c >> 4 would index before the start of
    // kHex.
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string json_object(const EntryVerdict& v) {
  std::string s = "{\"file\": " + json_string(v.file) + ", \"entry\": " + json_string(v.entry) +
                  ", \"ok\": " + (v.ok() ? "true" : "false") + ", \"errors\": [";
  for (std::size_t i = 0; i < v.errors.size(); ++i) {
    const Diagnostic& d = v.errors[i];
    if (i) s += ", ";
    s += "{\"line\": " + std::to_string(d.line) + ", \"column\": " + std::to_string(d.column) +
         ", \"message\": " + json_string(d.message()) + "}";
  }
  return s + "]}";
}

int run_check(Platform& platform, const CheckOptions& options) {
  Report report(platform, options.format);
  // Declared after report because it uses report's console: destruction runs in reverse, so the
  // console outlives it.
  ReadingHolds holds(platform, report.console());
  report.begin();
  for (const std::string& path : options.paths) {
    for (FileCheck& c : check_path(platform, holds, path)) {
      if (!c.read) {
        report.path_failed(c.path, c.reason, c.fault);
        continue;
      }
      // Counted even when the file has no entries, so the total names every file that was read.
      report.file_read();
      c.verdicts.for_each(
          [&](std::string_view entry, int line, const std::vector<Diagnostic>& errors) {
            report.entry(EntryVerdict{c.path, std::string(entry), line, errors});
          });
    }
  }
  report.end();
  return report.all_ok() ? kExitOk : kExitFailed;
}

int check_command(Platform& platform, const std::vector<std::string>& args) {
  return run_check(platform, parse_check_arguments(args));
}

}  // namespace tessera::gallery
