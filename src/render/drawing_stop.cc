/*
 * Ends a drawing once its thread has used up its processor time, asking a cheaper clock first
 * whether a reading is due.
 */
#include "render/drawing_stop.h"

#include <chrono>
#include <utility>

#include "platform/cpu_clock.h"

namespace tessera::render {
namespace {

constexpr double kReadingGap = 1e-3;  // seconds on the pacing clock

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TimeBudget::TimeBudget(double seconds, Clock spent, Clock pace)
    : spent_clock_(spent ? std::move(spent) : Clock(thread_cpu_seconds)),
      pace_clock_(pace ? std::move(pace) : Clock(steady_seconds)) {
  // The budget runs from construction, on the thread that constructs it.
  end_ = spent_clock_() + seconds;
  next_reading_ = pace_clock_() + kReadingGap;
}

bool TimeBudget::stop_now() {
  if (spent_) return true;
  const double now = pace_clock_();
  if (now < next_reading_) return false;
  // Counted from now, so a late question brings no burst of readings.
  next_reading_ = now + kReadingGap;
  ++readings_;
  spent_ = spent_clock_() >= end_;
  return spent_;
}

}  // namespace tessera::render
