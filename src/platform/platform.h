// The layer that stands between TESSERA and the operating system: raw files,
// directory search, rename, delete, the clock and the console. Everything the
// program does to the outside world goes through one Platform object, so tests
// can replace it with VirtualPlatform (virtual_platform.h), which can also fail
// any call on demand.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace tessera {

// How a file is opened. These are the three modes the program uses.
enum class OpenMode {
  read,         // existing file, reading only
  write,        // created or emptied, writing only
  append_read,  // created when absent; reads anywhere, every write goes to the end
};

// A raw byte file. All calls but position bookkeeping can fail; on failure
// they return false (or -1) and the owning platform's last_error() says why.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at the current offset; returns the count (0 at the
  // end of the file) or -1 on error.
  virtual long read(char* buf, std::size_t n) = 0;
  // Writes all n bytes at the current offset (in append mode: at the end).
  virtual bool write(const char* buf, std::size_t n) = 0;
  // Moves the offset to an absolute byte position.
  virtual bool seek(std::int64_t offset) = 0;
  // Current size of the file in bytes, or -1 on error.
  virtual std::int64_t size() = 0;
  // Moves the offset to the end of the file and returns the file's size,
  // or -1 on error. (One call where the system can do it in one.)
  virtual std::int64_t seek_end() {
    const std::int64_t n = size();
    return n >= 0 && seek(n) ? n : -1;
  }
  // Cuts the file to the given length.
  virtual bool truncate(std::int64_t length) = 0;
  // Hands what was written to stable storage (a power cut keeps it).
  virtual bool sync() = 0;
  // Releases the file. Called at most once; the object is dead afterwards.
  virtual bool close() = 0;
};

// What a name is, as the name itself shows it (a link is not followed).
enum class FileType { regular, directory, link, other };

// What the program must know of a file before it replaces it by a new one.
struct FileStatus {
  // A symbolic link, or a file with other hard links: replacing it would
  // cut the other names off from its contents.
  bool is_link = false;
  FileType type = FileType::regular;  // a device, a FIFO or a socket is `other`
  std::uint32_t permissions = 0644;   // the permission bits (07777)
  std::int64_t size = 0;              // in bytes
};

// The one-writer hold on the current directory; released when destroyed
// (and by the system when its process dies).
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

enum class LockResult {
  held,    // the lock is ours
  busy,    // another process holds it
  failed,  // it could not be asked for (last_error() says why)
};

// A shared hold lets other shared holds in and keeps an exclusive one out:
// programs that only read a directory share it, one that changes it holds
// it alone.
enum class LockMode { exclusive, shared };

// Broken-down local time.
struct CalendarTime {
  int year = 1970;  // full year
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
};

enum class ConsoleStream { out, err };

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens a file; null on failure (see last_error()).
  virtual std::unique_ptr<File> open(const std::string& name, OpenMode mode) = 0;
  // Creates a file that must not exist yet (a file of that name fails with
  // EEXIST), for writing only, with exactly these permission bits.
  virtual std::unique_ptr<File> create_new(const std::string& name, std::uint32_t permissions) = 0;
  // Creates a file that must not exist yet, for writing only, with the
  // permission bits a new file gets (what the umask leaves of 0666). Any
  // name already there, a symbolic link too, fails with EEXIST: nothing is
  // ever written through a link.
  virtual std::unique_ptr<File> create_exclusive(const std::string& name) = 0;
  // The file's status as its own name shows it (a link is not followed);
  // false when it cannot be had (a missing file: ENOENT).
  virtual bool file_status(const std::string& name, FileStatus& status) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  virtual bool remove(const std::string& name) = 0;
  // Names of the ordinary files of the current directory that match a
  // pattern of the form "<prefix>*<suffix>" (letter case counts), in byte
  // order. False when the directory cannot be read.
  virtual bool list_files(std::string_view prefix, std::string_view suffix,
                          std::vector<std::string>& names) = 0;

  // Hands the current directory's entries (created, renamed and removed
  // names) to stable storage.
  virtual bool sync_directory() = 0;
  // Takes the exclusive hold on the current directory that one run keeps
  // while it lasts; a held lock is stored in `lock`.
  virtual LockResult lock_directory(std::unique_ptr<DirectoryLock>& lock) = 0;
  // The same lock on the directory at `path`, held exclusively or shared.
  // With `wait` the call waits until the lock can be had; without, another
  // holder in the way answers busy.
  virtual LockResult lock_directory_at(const std::string& path, LockMode mode, bool wait,
                                       std::unique_ptr<DirectoryLock>& lock) = 0;
  // Whether a path names a directory (false when it names anything else or
  // nothing). Platforms that do not need it answer false.
  virtual bool is_directory(const std::string& path) {
    (void)path;
    return false;
  }
  // Names of the ordinary files directly in a directory (no hidden ones:
  // none that begin with "."), in byte order. False when it cannot be read.
  virtual bool directory_files(const std::string& path, std::vector<std::string>& names) {
    (void)path;
    names.clear();
    return false;
  }
  // Names of the directories directly in a directory (no hidden ones, and
  // no symbolic links, so a walk down the tree cannot go round in a
  // circle), in byte order. False when it cannot be read. Platforms that do
  // not need it see none.
  virtual bool directory_subdirectories(const std::string& path, std::vector<std::string>& names) {
    (void)path;
    names.clear();
    return true;
  }

  // Calendar time in whole seconds, and the local date and time of day.
  virtual std::int64_t now_seconds() = 0;
  virtual CalendarTime local_now() = 0;
  // Milliseconds of a clock that only goes forward, for pacing console output.
  virtual std::int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Writes bytes to standard output or standard error; false on failure.
  virtual bool console_write(ConsoleStream stream, const char* buf, std::size_t n) = 0;
  virtual bool console_is_terminal(ConsoleStream stream) = 0;
  // True when the stream is a terminal that shows text as UTF-8: there a
  // character of the DOS screen set is better written as its Unicode form.
  // Only asked; the program never changes its own locale.
  virtual bool console_is_utf8_terminal(ConsoleStream) { return false; }

  // The error number of the last failed call, and its standard description.
  virtual int last_error() = 0;
  virtual std::string error_text(int error_number) = 0;

  // True where the file system ignores letter case in names (Windows): a
  // listed name is then folded before it is compared with the table names.
  virtual bool names_ignore_case() { return false; }
  // How the system writes paths (paths.h).
  virtual PathStyle path_style() { return PathStyle::posix; }

  // Clears the console screen through the command interpreter, on platforms
  // that do it that way: the interpreter's result (0 done, -1 it could not be
  // run, any other value a failure). kClearWithEscape says this platform
  // starts no interpreter: the caller writes the terminal's clear sequence.
  static constexpr int kClearWithEscape = -2;
  virtual int clear_screen() { return kClearWithEscape; }
};

}  // namespace tessera
