/*
 * Failure reports run the pending hook, print their message and end by throwing ProgramExit.
 * Tested prints go through put(), which turns a refused write into a print failure; that report
 * itself uses untested(), which ignores the result, so a dead console can't make the two call each
 * other forever. When quiet, the hook and these prints are skipped but the throw still happens.
 */
#include "platform/diagnostics.h"

namespace tessera {

void Diagnostics::put(ConsoleStream stream, Site site, std::string_view text) {
  if (quiet_) return;
  if (!console_.write(stream, text)) print_failure(site);
}

void Diagnostics::settle() {
  if (quiet_ || !before_failure_) return;
  // Moved out and cleared before the call, so a failure reported later, or from within the hook,
  // doesn't run it again.
  std::function<void()> settle = std::move(before_failure_);
  before_failure_ = nullptr;
  settle();
}

void Diagnostics::flush(ConsoleStream stream, Site site) {
  // Unlike put(), this doesn't look at quiet_.
  if (!console_.flush(stream)) print_failure(site);
}

void Diagnostics::untested(std::string_view text) {
  if (quiet_) return;
  console_.write(ConsoleStream::err, text);
}

void Diagnostics::reference(Site site) { untested(format_text(msg::reference, site.line)); }

void Diagnostics::end(int code) { throw ProgramExit{code}; }

void Diagnostics::end_with_reference(Site site) {
  if (debug_mode) reference(site);
  end(1);
}

void Diagnostics::untested_failure(std::string_view message, Site site) {
  settle();
  untested(message);
  end_with_reference(site);
}

void Diagnostics::print_failure(Site site) { untested_failure(msg::print, site); }
void Diagnostics::string_failure(Site site) { untested_failure(msg::string, site); }
void Diagnostics::itoa_failure(Site site) { untested_failure(msg::itoa, site); }
void Diagnostics::read_write_failure(Site site) { untested_failure(msg::read_write, site); }

void Diagnostics::write_failure(const TextStream& stream, Site site) {
  // Without a note this call throws, so the next line runs only for a stream that has one.
  if (stream.failure_note().empty()) read_write_failure(site);
  report_failure(msg::read_write, true, site, stream.failure_note());
}

void Diagnostics::unexpected_eof(Site site) { report_failure(msg::unexpected_eof, false, site); }

void Diagnostics::open_failure(std::string_view name, Site site) {
  report_failure(format_text("\nCould not open %s", name), true, site);
}

void Diagnostics::close_failure(std::string_view name, Site site) {
  report_failure(format_text("\nCould not close %s", name), true, site);
}

void Diagnostics::list_failure(Site site) {
  report_failure("\nCould not list the files of the current directory", true, site);
}

void Diagnostics::delete_failure(std::string_view name, Site site) {
  report_failure(format_text("\nCould not delete %s", name), true, site);
}

void Diagnostics::directory_sync_failure(Site site) {
  report_failure("\nCould not save the directory's entries to disk", true, site);
}

void Diagnostics::system_call_failure(bool undefined, Site site) {
  // No tested print here: the message and reference go out as far as the console takes them, and
  // the exit code is 1 either way.
  settle();
  untested(undefined ? msg::undefined_system_call : msg::system_call);
  reference(site);
  end(1);
}

void Diagnostics::report_failure(std::string_view message, bool system_text, Site site,
                                 std::string_view trailer) {
  // The hook and the prints below may make system calls of their own that replace the last error.
  int error_number = platform_.last_error();  // before any print can change it
  settle();
  // If this write is refused, put() throws from print_failure() and the rest of the report is
  // never reached.
  put(ConsoleStream::err, site, message);
  if (system_text) untested(": " + platform_.error_text(error_number) + "\n");
  if (!trailer.empty()) put(ConsoleStream::err, site, trailer);
  end_with_reference(site);
}

void Diagnostics::internal_check(std::string_view message, Site site) {
  // Leaves the hook pending for a real failure; returns unless the print is refused.
  put(ConsoleStream::err, site, message);
}

}  // namespace tessera
