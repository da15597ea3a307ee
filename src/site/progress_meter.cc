/*
 * Turns counts of finished work into progress text on standard error. update() takes the mean rate
 * since construction and hands it to bar_text() or plain_text(), which are static, keep no state
 * and work out the time left from it. finish() belongs after the last update(), so that later
 * output does not land on the bar's line.
 */
#include "site/progress_meter.h"

#include <cmath>

namespace tessera::site {
namespace {

// Rounds to whole seconds first, so no part can reach 60: 65 gives "1:05", 3725 gives "1:02:05".
// Minutes are padded only when hours precede them.
std::string duration(double seconds) {
  long s = long(std::lround(seconds));
  std::string mm = std::to_string(s % 3600 / 60), ss = std::to_string(s % 60);
  if (ss.size() < 2) ss = "0" + ss;
  if (s >= 3600) {
    if (mm.size() < 2) mm = "0" + mm;
    return std::to_string(s / 3600) + ":" + mm + ":" + ss;
  }
  return mm + ":" + ss;
}

// Rounding in tenths lets the carry reach the whole part: 9.96 becomes 100 tenths, "10.0".
std::string rate_text(double per_second) {
  long tenths = long(std::lround(per_second * 10));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

ProgressMeter::ProgressMeter(Console& console, std::string label, std::string unit)
    : console_(console), label_(std::move(label)), unit_(std::move(unit)) {
  started_ = console.platform().monotonic_ms();
  last_plain_ = started_;
}

std::string ProgressMeter::bar_text(long done, long total, double per_second,
                                    const std::string& unit) {
  constexpr int kWidth = 30;
  // A total of 0 counts as complete, which also avoids dividing by it; 50 of 200 fills 7 of 30.
  int filled = total > 0 ? int(double(done) * kWidth / double(total)) : kWidth;
  std::string s = "\r[" + std::string(std::size_t(filled), '#') +
                  std::string(std::size_t(kWidth - filled), '.') + "] " + std::to_string(done) +
                  "/" + std::to_string(total) + " " + unit;
  if (per_second > 0) {
    s += ", " + rate_text(per_second) + "/s, " + duration(double(total - done) / per_second) +
         " left";
  }
  // The carriage return erases nothing, so the spaces cover the tail of a slightly longer bar
  // drawn before.
  return s + "   ";
}

std::string ProgressMeter::plain_text(const std::string& label, long done, long total,
                                      double per_second, const std::string& unit) {
  std::string s = label + ": " + std::to_string(done) + " of " + std::to_string(total) + " " + unit;
  if (per_second > 0)
    s += ", " + rate_text(per_second) + " a second, about " +
         duration(double(total - done) / per_second) + " left";
  return s + "\n";
}

bool ProgressMeter::update(long done, long total) {
  std::int64_t now = console_.platform().monotonic_ms();
  double elapsed = double(now - started_) / 1000.0;
  // In the first half second, or with nothing done, the rate stays 0, and both texts then leave
  // out rate and time left.
  double rate = elapsed > 0.5 && done > 0 ? double(done) / elapsed : 0;
  if (console_.err_is_terminal()) {
    bar_shown_ = true;
    return console_.write_progress(bar_text(done, total, rate, unit_));
  }
  // The last update prints no plain line, however long ago the previous one was.
  if (now - last_plain_ < kPlainIntervalMs || done >= total) return true;
  last_plain_ = now;
  return console_.write(ConsoleStream::err, plain_text(label_, done, total, rate, unit_)) &&
         console_.flush(ConsoleStream::err);
}

bool ProgressMeter::finish() {
  if (!bar_shown_) return true;
  // Cleared first, so a second call writes no second line end.
  bar_shown_ = false;
  return console_.show_progress() && console_.write(ConsoleStream::err, "\n") &&
         console_.flush(ConsoleStream::err);
}

}  // namespace tessera::site
