#include "platform/whole_file.h"

#include <memory>

namespace tessera {

bool read_whole_file(Platform& platform, const std::string& path, std::string& bytes,
                     std::string& reason) {
  bytes.clear();
  std::unique_ptr<File> f = platform.open(path, OpenMode::read);
  if (!f) {
    reason = platform.error_text(platform.last_error());
    return false;
  }
  char buf[65536];
  for (;;) {
    const long n = f->read(buf, sizeof buf);
    if (n < 0) {
      reason = platform.error_text(platform.last_error());
      f->close();
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  if (!f->close()) {
    reason = platform.error_text(platform.last_error());
    return false;
  }
  return true;
}

}  // namespace tessera
