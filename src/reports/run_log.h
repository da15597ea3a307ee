// The run log, tessera.log: what the sorting run did with each entry.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_stream.h"

namespace tessera {

struct RunContext;

// What the run log keeps between calls.
struct RunLogState {
  std::unique_ptr<TextStream> stream;  // open from the first call to the closing call
  bool nothing_listed = true;
  std::string last_heading_file;
};

// A time of day on the 12-hour clock, as the log and the summary show it:
// hours 12 to 23 are "pm", the others "am"; 13 to 23 become 1 to 11, and
// hour 0 becomes 12.
struct TwelveHourTime {
  int hour;
  const char* suffix;  // "am" or "pm"
};
TwelveHourTime twelve_hour_clock(int hour);

// One entry line (file, formula, disposition and form file given), or the
// closing call (an empty file name). The heading block is written once per
// run: at the first entry line, or at the closing call when nothing was listed.
void write_log(RunContext& ctx, std::string_view file, std::string_view formula,
               std::string_view disposition, std::string_view form_file);

}  // namespace tessera
