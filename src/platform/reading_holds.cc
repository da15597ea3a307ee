/*
 * The shared lock is first tried without waiting, so that the notice can be written and flushed
 * before the second call blocks.
 */
#include "platform/reading_holds.h"

#include "platform/control_bytes.h"

namespace tessera {

bool ReadingHolds::hold(const std::string& directory, std::unique_ptr<DirectoryLock>& lock) {
  lock.reset();
  if (held_already && held_already(directory)) return true;
  LockResult got = platform_.lock_directory_at(directory, LockMode::shared, false, lock);
  if (got == LockResult::busy) {
    // One flag serves the whole object, so a later wait, even for another directory, is silent.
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
  // Any first result but busy also ends here.
  return true;
}

}  // namespace tessera
