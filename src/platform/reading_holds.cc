#include "platform/reading_holds.h"

#include "platform/control_bytes.h"

namespace tessera {

bool ReadingHolds::hold(const std::string& directory, std::unique_ptr<DirectoryLock>& lock) {
  lock.reset();
  if (held_already && held_already(directory)) return true;
  LockResult got = platform_.lock_directory_at(directory, LockMode::shared, false, lock);
  if (got == LockResult::busy) {
    if (!said_) {
      said_ = true;
      console_.write(ConsoleStream::err, "tessera-gallery: tessera is at work in " +
                                             escape_control_bytes(directory) +
                                             "; waiting until it has ended\n");
      console_.flush(ConsoleStream::err);
    }
    if (platform_.lock_directory_at(directory, LockMode::shared, true, lock) != LockResult::held) {
      lock.reset();
      return false;
    }
  }
  return true;
}

std::string ReadingHolds::directory_of(const std::string& file_path) {
  const std::size_t slash = file_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  std::size_t end = slash;
  while (end > 0 && file_path[end - 1] == '/') --end;
  return end == 0 ? "/" : file_path.substr(0, end);
}

}  // namespace tessera
