#include "platform/whole_file.h"

#include <memory>

namespace tessera {

bool read_whole_file(Platform& platform, const std::string& path, std::string& bytes,
                     std::string& reason, std::int64_t max_size) {
  bytes.clear();
  std::unique_ptr<File> f = platform.open(path, OpenMode::read);
  if (!f) {
    reason = platform.error_text(platform.last_error());
    return false;
  }
  const std::int64_t size = f->size();
  if (max_size >= 0 && (size < 0 || size > max_size)) {
    reason = "larger than " + std::to_string(max_size) + " bytes";
    f->close();
    return false;
  }
  // Read straight into the string, made as large as the file (and one more,
  // to see its end) and grown if the file grows meanwhile.
  bytes.resize(static_cast<std::size_t>(size > 0 ? size : 0) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() * 2);
    const long n = f->read(bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      reason = platform.error_text(platform.last_error());
      f->close();
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (!f->close()) {
    reason = platform.error_text(platform.last_error());
    return false;
  }
  return true;
}

}  // namespace tessera
