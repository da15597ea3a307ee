// The console: standard output and standard error, buffered in the program.
// Standard error is written through at once when it is a terminal; otherwise
// both streams are handed to the system in large pieces. Pending standard
// error always goes out before standard output, so the two keep their order.
//
// Progress lines, which overwrite each other, are paced on a terminal: one
// is shown at most every kProgressIntervalMs; the latest one held back is
// shown before any other output or by show_progress(). Redirected, every
// progress line is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tessera {

class Console {
 public:
  explicit Console(Platform& platform);
  // Adds text to a stream. False when the system refused output that this
  // call had to hand on (the text may then be lost).
  bool write(ConsoleStream stream, std::string_view text);
  // A progress line for standard error, paced on a terminal.
  bool write_progress(std::string_view line);
  // Shows a progress line that pacing has held back.
  bool show_progress();
  bool flush(ConsoleStream stream);
  // Standard error first, then standard output.
  bool flush_all();
  bool err_is_terminal() const { return err_terminal_; }
  // A character of the DOS screen set as standard error is to get it: the
  // square of code 254 as U+25A0 on a terminal that shows UTF-8 (where the
  // byte alone is no character), every other byte, and every byte
  // elsewhere, as it is. The terminal is asked once, on first use.
  std::string screen_character(int code);
  Platform& platform() { return platform_; }

 private:
  std::string& buffer(ConsoleStream s) { return s == ConsoleStream::out ? out_ : err_; }
  // Puts a held-back progress line into standard error's buffer.
  void release_progress();
  Platform& platform_;
  bool err_terminal_;
  int err_utf8_ = -1;  // -1 not asked yet, else 0 or 1
  std::string out_, err_;
  std::string held_progress_;
  bool progress_shown_ = false;
  std::int64_t progress_shown_at_ = 0;
};

inline constexpr std::int64_t kProgressIntervalMs = 40;

}  // namespace tessera
