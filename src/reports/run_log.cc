#include "reports/run_log.h"

#include "platform/paths.h"
#include "run/run_context.h"

namespace tessera {

TwelveHourTime twelve_hour_clock(int hour) {
  const char* suffix = hour >= 12 && hour <= 23 ? "pm" : "am";
  if (hour >= 13 && hour <= 23) hour -= 12;
  else if (hour == 0) hour = 12;
  return {hour, suffix};
}

namespace {

// The heading block of this run's section: title, underline, mode line and
// column titles. Opens the log.
void open_section(RunContext& ctx) {
  RunLogState& log = ctx.log;
  log.last_heading_file.clear();
  CalendarTime now = ctx.platform.local_now();
  TwelveHourTime clock = twelve_hour_clock(now.hour);

  log.stream = TextStream::open(ctx.platform, "tessera.log", OpenMode::append_read);
  if (!log.stream) ctx.diag.open_failure("tessera.log");
  TextStream& out = *log.stream;
  ctx.diag.file(out, "\n\n        RESULTS OF TESSERA.EXE RUN %02d/%02d/%d at %2d:%02d%s.\n",
                now.month, now.day, now.year, clock.hour, now.minute, clock.suffix);
  ctx.diag.file(out, "        =================================================\n\n");
  if (ctx.settings.log_mode == LogMode::added)
    ctx.diag.file(out, "   (Additions only)\n");
  else if (ctx.settings.log_mode == LogMode::skipped)
    ctx.diag.file(out, "   (Skipped entries only)\n");
  ctx.diag.file(out, "FILE              FORMULA         DISPOSITION\n");
}

const char* mode_word(LogMode mode) {
  switch (mode) {
    case LogMode::added:
      return "added\n";
    case LogMode::skipped:
      return "skipped\n";
    default:
      return "processed\n";
  }
}

}  // namespace

void write_log(RunContext& ctx, std::string_view file, std::string_view formula,
               std::string_view disposition, std::string_view form_file) {
  RunLogState& log = ctx.log;
  std::string heading = to_upper(file);
  if (log.nothing_listed) open_section(ctx);
  TextStream& out = *log.stream;

  if (!file.empty()) {
    log.nothing_listed = false;
    if (heading != log.last_heading_file) {
      log.last_heading_file = heading;
      ctx.diag.file(out, "\n%s\n", heading);
    }
    ctx.diag.file(out, "        %18s    %s%s\n", formula, disposition, form_file);
    return;
  }

  if (log.nothing_listed) {
    ctx.diag.file(out, "\nNo formula entries were ");
    ctx.diag.file(out, mode_word(ctx.settings.log_mode));
  }
  ctx.diag.file(out, "\n");
  bool closed = log.stream->close();
  log.stream.reset();
  if (!closed) ctx.diag.report_failure("\nCould not close tessera.log", true);
}

}  // namespace tessera
