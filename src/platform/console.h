// The console: standard output and standard error, buffered in the program.
// Standard error is written through at once when it is a terminal; otherwise
// both streams are handed to the system in large pieces. Pending standard
// error always goes out before standard output, so the two keep their order.
#pragma once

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
  bool flush(ConsoleStream stream);
  // Standard error first, then standard output.
  bool flush_all();
  bool err_is_terminal() const { return err_terminal_; }
  Platform& platform() { return platform_; }

 private:
  std::string& buffer(ConsoleStream s) { return s == ConsoleStream::out ? out_ : err_; }
  Platform& platform_;
  bool err_terminal_;
  std::string out_, err_;
};

}  // namespace tessera
