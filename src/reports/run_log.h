// The run log, tessera.log: what the sorting run did with each entry.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;

// Which entries the log lists (/l, /l+, /l-), or no log.
enum class LogMode { none, all, added, skipped };

// The run log of one run. The heading block is written once per run: at the
// first entry line, or at the closing call when nothing was listed.
class RunLog {
 public:
  RunLog(Platform& platform, Diagnostics& diag) : platform_(platform), diag_(diag) {}
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // One entry line (file, formula, disposition and form file given), or the
  // closing call (an empty file name).
  void write(LogMode mode, std::string_view file, std::string_view formula,
             std::string_view disposition, std::string_view form_file);

  // Open from the first call to the closing call; the run hands it on
  // together with what it files.
  std::unique_ptr<TextStream> stream;

 private:
  void open_section(LogMode mode);

  Platform& platform_;
  Diagnostics& diag_;
  bool nothing_listed_ = true;
  std::string last_heading_file_;
};

// A time of day on the 12-hour clock, as the log and the summary show it:
// hours 12 to 23 are "pm", the others "am"; 13 to 23 become 1 to 11, and
// hour 0 becomes 12.
struct TwelveHourTime {
  int hour;
  const char* suffix;  // "am" or "pm"
};
TwelveHourTime twelve_hour_clock(int hour);

}  // namespace tessera
