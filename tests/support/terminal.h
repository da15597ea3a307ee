// A pseudo-terminal for the tests that run a program with a stream on a
// terminal. Header only, like spawn.h, so that every test program can use
// it whatever it links.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace tessera::testing {

// The two ends of a pseudo-terminal in raw mode, so the bytes written to it
// arrive as they are.
struct Terminal {
  int master = -1, slave = -1;
};

// Opens one, or throws.
inline Terminal open_terminal() {
  Terminal t;
  if (::openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  struct termios raw {};
  if (::tcgetattr(t.slave, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::tcsetattr(t.slave, TCSANOW, &raw);
  }
  ::fcntl(t.master, F_SETFD, FD_CLOEXEC);
  return t;
}

// Everything the other end writes, until every writer has closed it.
inline std::string drain_terminal(int master) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      s.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: no writer is left
    }
  }
  return s;
}

}  // namespace tessera::testing
