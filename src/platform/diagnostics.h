// The one convention for reporting failures and ending the program.
//
// Every fallible call is tested where it is made; a failure prints its
// family's message to standard error (in debug mode also the programmer
// reference naming the reporting line) and ends the program by throwing
// ProgramExit, which main() catches, so every open stream is closed on the
// way out and what was written stays.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace tessera {

// Ends the program with this exit code.
struct ProgramExit {
  int code;
};

// The line of the statement that makes a report.
struct Site {
  int line;
  Site(std::source_location where = std::source_location::current())
      : line(static_cast<int>(where.line())) {}
};

// A format text that remembers where it is printed from.
struct Fmt {
  std::string_view text;
  Site site;
  Fmt(const char* t, Site s = Site()) : text(t), site(s) {}
  Fmt(std::string_view t, Site s = Site()) : text(t), site(s) {}
};

namespace msg {
inline constexpr std::string_view print = "\nError returned by print function\n";
inline constexpr std::string_view string = "\nError returned by string function\n";
inline constexpr std::string_view itoa = "\nError returned by itoa() function\n";
inline constexpr std::string_view read_write = "\nError in file read or write function\n";
inline constexpr std::string_view unexpected_eof = "\nUnexpected EOF\n";
inline constexpr std::string_view system_call = "\nError returned during system call\n";
inline constexpr std::string_view undefined_system_call =
    "\nUndefined error returned during system call\n";
inline constexpr std::string_view reference = "\nProgrammer reference: See line %d\n";
}  // namespace msg

class Diagnostics {
 public:
  Diagnostics(Platform& platform, Console& console) : platform_(platform), console_(console) {}

  bool debug_mode = false;
  Platform& platform() { return platform_; }

  // A worker thread's diagnostics print nothing: a failure there only ends
  // that work (ProgramExit), and the main thread does the work again in its
  // turn, where the failure is reported.
  void set_quiet() { quiet_ = true; }
  // Runs once, right before the first failure report is printed: what the
  // run holds buffered for its files is handed on first. It must not throw.
  void set_before_failure(std::function<void()> settle) { before_failure_ = std::move(settle); }
  Console& console() { return console_; }

  // Tested prints: a print that the system refuses is the print failure.
  template <class... A>
  void err(Fmt f, const A&... a) {
    put(ConsoleStream::err, f.site, format_text(f.text, a...));
  }
  template <class... A>
  void out(Fmt f, const A&... a) {
    put(ConsoleStream::out, f.site, format_text(f.text, a...));
  }
  template <class... A>
  void file(TextStream& stream, Fmt f, const A&... a) {
    if (stream.write(format_text(f.text, a...))) return;
    if (!stream.failure_note().empty()) write_failure(stream, f.site);
    print_failure(f.site);
  }
  // A progress line (paced on a terminal), and showing one held back.
  void progress(std::string_view line, Site site = Site()) {
    if (!console_.write_progress(line)) print_failure(site);
  }
  void show_progress(Site site = Site()) {
    if (!console_.show_progress()) print_failure(site);
  }
  // Hands pending console output to the system; a refusal is the print failure.
  void flush(ConsoleStream stream, Site site = Site());

  // Failure reports. None of them returns.
  [[noreturn]] void print_failure(Site site);
  [[noreturn]] void string_failure(Site site = Site());
  [[noreturn]] void itoa_failure(Site site = Site());
  [[noreturn]] void read_write_failure(Site site = Site());
  // A character write to the stream failed: the read-or-write failure, and
  // for a stream with a failure note the system's text and that note too.
  [[noreturn]] void write_failure(const TextStream& stream, Site site = Site());
  [[noreturn]] void unexpected_eof(Site site = Site());
  // "\nCould not open %s" / "\nCould not close %s", then ": " and the
  // system's text for the last error.
  [[noreturn]] void open_failure(std::string_view name, Site site = Site());
  [[noreturn]] void close_failure(std::string_view name, Site site = Site());
  // Of the same family: the current directory's files could not be listed
  // ("\nCould not list the files of the current directory: " and the
  // system's text). A listing that fails is never taken as an empty one.
  [[noreturn]] void list_failure(Site site = Site());
  // "\nCould not delete %s", then ": " and the system's text.
  [[noreturn]] void delete_failure(std::string_view name, Site site = Site());
  // The current directory's entries could not be handed to stable storage.
  [[noreturn]] void directory_sync_failure(Site site = Site());
  // The command-interpreter family; the reference line is always printed.
  [[noreturn]] void system_call_failure(bool undefined, Site site = Site());
  // The general form: a message printed with a test, then, when asked,
  // ": ", the system's text and a line end, then `trailer` (tested too).
  [[noreturn]] void report_failure(std::string_view message, bool system_text, Site site = Site(),
                                   std::string_view trailer = {});
  // An internal-consistency report: the message alone; the run goes on.
  void internal_check(std::string_view message, Site site = Site());

  // Ends the program normally or after a message of an operation's own.
  [[noreturn]] void end(int code);
  // After a message of an operation's own: the reference in debug mode, exit 1.
  [[noreturn]] void end_with_reference(Site site);

 private:
  void put(ConsoleStream stream, Site site, std::string_view text);
  void settle();
  void untested(std::string_view text);
  void reference(Site site);
  [[noreturn]] void untested_failure(std::string_view message, Site site);

  Platform& platform_;
  Console& console_;
  bool quiet_ = false;
  std::function<void()> before_failure_;
};

// The diagnostics of a worker thread, with a console of their own, quiet.
struct QuietDiagnostics {
  explicit QuietDiagnostics(Platform& platform) : console(platform), diag(platform, console) {
    diag.set_quiet();
  }
  Console console;
  Diagnostics diag;
};

}  // namespace tessera
