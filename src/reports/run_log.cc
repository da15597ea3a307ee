/*
 * Writes one run's section of tessera.log, opening the file only when the first call comes. Entry
 * calls add lines under a heading for their input file, and a call with an empty file name ends
 * the section and closes the stream. A closing call with no entry before it opens the section too,
 * so the log can say that nothing was listed.
 */
#include "reports/run_log.h"

#include "platform/diagnostics.h"
#include "platform/paths.h"

namespace tessera {

TwelveHourTime twelve_hour_clock(int hour) {
  // An hour outside 0 to 23 keeps its value and gets "am".
  const char* suffix = hour >= 12 && hour <= 23 ? "pm" : "am";
  if (hour >= 13 && hour <= 23)
    hour -= 12;
  else if (hour == 0)
    hour = 12;
  return {hour, suffix};
}

namespace {

const char* mode_word(LogMode mode) {
  switch (mode) {
    case LogMode::added: return "added\n";
    case LogMode::skipped: return "skipped\n";
    default: return "processed\n";
  }
}

}  // namespace

// The heading block of this run's section: title, underline, mode line and
// column titles. Opens the log.
void RunLog::open_section(LogMode mode) {
  last_heading_file_.clear();
  CalendarTime now = platform_.local_now();
  TwelveHourTime clock = twelve_hour_clock(now.hour);

  stream = TextStream::open(platform_, "tessera.log", OpenMode::append_read);
  // This call must not return, because the stream is used right after it.
  if (!stream) diag_.open_failure("tessera.log");
  TextStream& out = *stream;
  diag_.file(out, "\n\n        RESULTS OF TESSERA.EXE RUN %02d/%02d/%d at %2d:%02d%s.\n", now.month,
             now.day, now.year, clock.hour, now.minute, clock.suffix);
  diag_.file(out, "        =================================================\n\n");
  if (mode == LogMode::added)
    diag_.file(out, "   (Additions only)\n");
  else if (mode == LogMode::skipped)
    diag_.file(out, "   (Skipped entries only)\n");
  diag_.file(out, "FILE              FORMULA         DISPOSITION\n");
}

void RunLog::write(LogMode mode, std::string_view file, std::string_view formula,
                   std::string_view disposition, std::string_view form_file) {
  // Headings are compared in upper case, so a.frm followed by A.FRM stays under one heading.
  std::string heading = to_upper(file);
  if (nothing_listed_) open_section(mode);
  TextStream& out = *stream;

  if (!file.empty()) {
    nothing_listed_ = false;
    // Only the previous heading is remembered; a file that comes back after another gets a new
    // one.
    if (heading != last_heading_file_) {
      last_heading_file_ = heading;
      diag_.file(out, "\n%s\n", heading);
    }
    diag_.file(out, "        %18s    %s%s\n", formula, disposition, form_file);
    return;
  }

  if (nothing_listed_) {
    diag_.file(out, "\nNo formula entries were ");
    diag_.file(out, mode_word(mode));
  }
  diag_.file(out, "\n");
  bool closed = stream->close();
  // Dropped before a failed close is reported, so the member is empty either way.
  stream.reset();
  if (!closed) diag_.report_failure("\nCould not close tessera.log", true);
}

}  // namespace tessera
