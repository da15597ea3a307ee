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
  if (stream == ConsoleStream::out) {
    ok = flush(ConsoleStream::err);
  }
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
