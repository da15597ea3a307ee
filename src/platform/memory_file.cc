/*
 * Plays a file on a string and one offset, which reads and writes share and both move forward.
 */
#include "platform/memory_file.h"

#include <algorithm>
#include <cstring>

namespace tessera {

long MemoryFile::read(char* buf, std::size_t n) {
  if (offset_ >= bytes_.size()) return 0;
  std::size_t got = std::min(n, bytes_.size() - offset_);
  std::memcpy(buf, bytes_.data() + offset_, got);
  offset_ += got;
  return static_cast<long>(got);
}

bool MemoryFile::write(const char* buf, std::size_t n) {
  if (offset_ > bytes_.size()) bytes_.resize(offset_, '\0');
  // Overwrites what lies under the new bytes and appends the rest: size 5, offset 3 and n 4
  // replace two bytes and end at 7.
  bytes_.replace(offset_, std::min(n, bytes_.size() - offset_), buf, n);
  offset_ += n;
  return true;
}

bool MemoryFile::seek(std::int64_t offset) {
  if (offset < 0) return false;
  offset_ = static_cast<std::size_t>(offset);
  return true;
}

bool MemoryFile::truncate(std::int64_t length) {
  if (length < 0) return false;
  bytes_.resize(static_cast<std::size_t>(length));
  return true;
}

}  // namespace tessera
