#include "platform/console.h"

namespace tessera {
namespace {
constexpr std::size_t kConsoleBuffer = 64 * 1024;
}

Console::Console(Platform& platform)
    : platform_(platform),
      err_terminal_(platform.console_is_terminal(ConsoleStream::err)) {}

bool Console::write(ConsoleStream stream, std::string_view text) {
  bool ok = true;
  // Standard error goes out first; when the system refuses it, this print
  // is the one that failed, and its text is not printed either.
  if (stream == ConsoleStream::out && !flush(ConsoleStream::err)) return false;
  std::string& buf = buffer(stream);
  buf.append(text);
  if ((stream == ConsoleStream::err && err_terminal_) || buf.size() >= kConsoleBuffer)
    ok = flush(stream) && ok;
  return ok;
}

bool Console::flush(ConsoleStream stream) {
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
