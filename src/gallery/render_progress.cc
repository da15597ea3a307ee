#include "gallery/render_progress.h"

#include <cstdio>

namespace tessera::gallery {

RenderProgress::RenderProgress(Platform& platform)
    : platform_(platform),
      terminal_(platform.console_is_terminal(ConsoleStream::err)),
      started_(platform.monotonic_ms()),
      shown_at_(started_) {}

void RenderProgress::rows_done(int pass, int passes, int done, int rows) {
  if (!terminal_) return;
  std::lock_guard<std::mutex> hold(mutex_);
  // Rows done on several threads are told in any order: the count shown
  // never goes back within a pass.
  const bool same_pass = pass == pass_ && passes == passes_ && rows == rows_;
  if (same_pass && done <= done_) return;
  pass_ = pass, passes_ = passes, rows_ = rows, done_ = done;
  const std::int64_t now = platform_.monotonic_ms();
  if (now - shown_at_ < kProgressEveryMs) return;
  shown_at_ = now;
  show("tessera-gallery render: pass " + std::to_string(pass) + " of " + std::to_string(passes) +
       ", " + std::to_string(done) + " of " + std::to_string(rows) + " rows");
}

void RenderProgress::clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (shown_width_ > 0) show("");
}

// Over the line shown before: a shorter one leaves no end of it behind.
void RenderProgress::show(const std::string& text) {
  std::string line = "\r" + text;
  if (text.size() < shown_width_) {
    line.append(shown_width_ - text.size(), ' ');
    line.append("\r" + text);
  }
  shown_width_ = text.size();
  // A console that refuses the progress line loses nothing else: the line
  // after the drawing reports what could not be written.
  platform_.console_write(ConsoleStream::err, line.data(), line.size());
}

std::string RenderProgress::written_line(const std::string& file, int width, int height,
                                         std::size_t bytes) {
  const double seconds = static_cast<double>(platform_.monotonic_ms() - started_) / 1000.0;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  return file + ": " + std::to_string(width) + "x" + std::to_string(height) + " pixels, " +
         std::to_string(bytes) + " bytes in " + time + "\n";
}

}  // namespace tessera::gallery
