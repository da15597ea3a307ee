// A test helper for the Windows build under wine: holds a directory's lock,
// as tessera.exe (exclusive) or a reading tessera-gallery.exe (shared) holds
// it, until the test lets it go.
//
//   hold_lock.exe shared|exclusive DIRECTORY SIGNAL
//
// Takes the lock (waiting for it), creates the file SIGNAL.held, and lets
// the lock go once the file SIGNAL exists; exit code 0, or 1 when the lock
// could not be had.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/windows_platform.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1], directory = argv[2], signal = argv[3];
  tessera::WindowsPlatform platform;
  std::unique_ptr<tessera::DirectoryLock> lock;
  const tessera::LockMode how =
      mode == "shared" ? tessera::LockMode::shared : tessera::LockMode::exclusive;
  if (platform.lock_directory_at(directory, how, true, lock) != tessera::LockResult::held) return 1;
  platform.create_exclusive(signal + ".held")->close();
  while (::GetFileAttributesW(tessera::to_wide(signal).c_str()) == INVALID_FILE_ATTRIBUTES)
    ::Sleep(10);
  return 0;
}
