#include "platform/console.h"

namespace tessera {
namespace {
constexpr std::size_t kConsoleBuffer = 64 * 1024;
}

Console::Console(Platform& platform)
    : platform_(platform), err_terminal_(platform.console_is_terminal(ConsoleStream::err)) {}

bool Console::write(ConsoleStream stream, std::string_view text) {
  bool ok = true;
  // Standard error goes out first; when the system refuses it, this print
  // is the one that failed, and its text is not printed either.
  if (stream == ConsoleStream::out && !flush(ConsoleStream::err)) return false;
  if (stream == ConsoleStream::err) release_progress();
  std::string& buf = buffer(stream);
  buf.append(text);
  if ((stream == ConsoleStream::err && err_terminal_) || buf.size() >= kConsoleBuffer)
    ok = flush(stream) && ok;
  return ok;
}

void Console::release_progress() {
  if (held_progress_.empty()) return;
  err_.append(held_progress_);
  held_progress_.clear();
  progress_shown_at_ = platform_.monotonic_ms();
}

bool Console::write_progress(std::string_view line) {
  if (!err_terminal_) {
    // Redirected, every progress line goes out, in large pieces (nothing is
    // ever held back).
    err_.append(line);
    return err_.size() < kConsoleBuffer || flush(ConsoleStream::err);
  }
  const std::int64_t now = platform_.monotonic_ms();
  if (progress_shown_ && now - progress_shown_at_ < kProgressIntervalMs) {
    held_progress_.assign(line);
    return true;
  }
  held_progress_.clear();
  progress_shown_ = true;
  progress_shown_at_ = now;
  return write(ConsoleStream::err, line);
}

bool Console::show_progress() {
  if (held_progress_.empty()) return true;
  return write(ConsoleStream::err, {});
}

std::string Console::screen_character(int code) {
  constexpr int kSquare = 254;
  if (code == kSquare) {
    if (err_utf8_ < 0) err_utf8_ = platform_.console_is_utf8_terminal(ConsoleStream::err) ? 1 : 0;
    if (err_utf8_ == 1) return "\xE2\x96\xA0";  // U+25A0 in UTF-8
  }
  return std::string(1, static_cast<char>(code));
}

bool Console::flush(ConsoleStream stream) {
  if (stream == ConsoleStream::err) release_progress();
  std::string& buf = buffer(stream);
  if (buf.empty()) return true;
  bool ok = platform_.console_write(stream, buf.data(), buf.size());
  buf.clear();
  return ok;
}

bool Console::flush_all() {
  bool ok = flush(ConsoleStream::err);
  return flush(ConsoleStream::out) && ok;
}

}  // namespace tessera
