// Progress of a long survey on standard error. On a terminal a bar that
// redraws itself in place (entries done, rate, time left), paced by the
// console; otherwise a plain line now and then (at most one every
// kPlainIntervalMs), so that logs stay short and a quick run prints none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"

namespace tessera::site {

class ProgressMeter {
 public:
  static constexpr std::int64_t kPlainIntervalMs = 5000;

  // `unit` names what is counted ("entries", "views").
  ProgressMeter(Console& console, std::string label, std::string unit = "entries");
  // Entries done of total; false when standard error refused the text.
  bool update(long done, long total);
  // Ends the bar's line (a terminal) after the last update.
  bool finish();

  // The bar and the plain line for these figures (for tests).
  static std::string bar_text(long done, long total, double per_second,
                              const std::string& unit = "entries");
  static std::string plain_text(const std::string& label, long done, long total, double per_second,
                                const std::string& unit = "entries");

 private:
  Console& console_;
  std::string label_;
  std::string unit_;
  std::int64_t started_;
  std::int64_t last_plain_;
  bool bar_shown_ = false;
};

}  // namespace tessera::site
