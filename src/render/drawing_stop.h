// Pictures that may be given up half way: a drawing is handed a stop, which
// it asks before every pixel it computes and every few thousand iterations
// of an orbit that may run long; when the stop says so, the drawing throws
// DrawingStopped and nothing of the picture is kept.
#pragma once

#include <functional>
#include <stdexcept>

namespace tessera::render {

class DrawingStop {
 public:
  virtual ~DrawingStop() = default;
  // True when the drawing is to be given up; once true, true from then on.
  // Asked very often: an answer must cost next to nothing.
  virtual bool stop_now() = 0;
};

class DrawingStopped : public std::runtime_error {
 public:
  DrawingStopped() : std::runtime_error("the drawing was given up") {}
};

// A budget of seconds of the calling thread's processor time. Reading that
// clock costs about a microsecond, more than many pixels, so it is read at
// most once a millisecond, paced by the clock on the wall (some 30 ns a
// reading), which runs at least as fast. The drawing so overruns its budget
// by about a millisecond (or by the pixel or stretch of orbit between two
// questions).
class TimeBudget : public DrawingStop {
 public:
  using Clock = std::function<double()>;  // seconds
  // Without clocks: the thread's processor time, paced by a steady clock.
  explicit TimeBudget(double seconds, Clock spent = {}, Clock pace = {});
  bool stop_now() override;
  // How many times the budget's clock was read.
  long readings() const { return readings_; }

 private:
  Clock spent_clock_, pace_clock_;
  double end_ = 0;
  double next_reading_ = 0;
  long readings_ = 0;
  bool spent_ = false;
};

}  // namespace tessera::render
