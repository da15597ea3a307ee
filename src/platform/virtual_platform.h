// An in-memory platform for tests: files, console and clock live in the
// object, and any fallible call can be made to fail on demand, so every
// failure report of the program can be provoked without a full disk.
// Worker threads may call it while the main thread does: every call holds
// the platform's lock, and last_error() is kept per thread.
#pragma once

#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessera {

enum class Call {
  open,
  read,
  write,
  seek,
  size,
  truncate,
  close,
  rename,
  remove,
  list,
  console,
  sync,
  status,
  lock
};
inline constexpr std::size_t kCallKinds = 14;
const char* call_name(Call call);

class VirtualPlatform : public Platform {
 public:
  // --- contents -----------------------------------------------------------
  void set_file(const std::string& name, std::string contents);
  bool exists(const std::string& name) const;
  // The file's bytes; empty when it does not exist.
  std::string file(const std::string& name) const;
  std::vector<std::string> file_names() const;
  // Names that are directories: opening them fails with EISDIR.
  std::set<std::string> directories;
  // Names whose opens always fail with the given error number.
  std::map<std::string, int> open_errors;
  // Names that are symbolic links or have other hard links.
  std::set<std::string> links;
  // Names that are no regular file as their own status shows it (a
  // symbolic link, a device): they exist even without contents.
  std::map<std::string, FileType> types;
  // Permission bits of files that have other bits than 0644.
  std::map<std::string, std::uint32_t> permissions;
  // Names find their file whatever the letter case it is stored in, and
  // listed names are folded before they are compared (as on Windows).
  bool ignore_case = false;
  // How paths are written (Windows: "\\" separates directories too). The
  // files themselves are stored under their names as given.
  PathStyle paths = PathStyle::posix;
  // Another process holds the directory lock.
  bool directory_busy = false;
  // Locks of this platform's directory held right now.
  int locks_held = 0;
  // Directories another process holds exclusively (tessera at work there).
  std::set<std::string> busy_directories;
  // Called when a lock that waits finds its directory busy: the test's
  // stand-in for the other holder, which may change files and then free
  // the directory. A wait that still finds it busy fails with EDEADLK.
  std::function<void(const std::string& directory)> on_lock_wait;
  // Holds taken through lock_directory_at and not yet released, by path.
  std::map<std::string, int> shared_holds, exclusive_holds;
  // With tracing on, every call that changes the directory or hands data to
  // stable storage is noted here in order ("rename _a.frm orderfrm.tmp",
  // "sync _a.frm", "sync .", "remove orderfrm.tmp", "create _a.frm").
  bool tracing = false;
  // With this on too, every write is noted as "write _a.frm".
  bool tracing_writes = false;
  std::vector<std::string> trace;

  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  bool terminal = false;
  bool utf8_terminal = false;  // with terminal: standard error shows UTF-8

  std::int64_t seconds = 0;
  std::int64_t monotonic = 0;  // milliseconds of the pacing clock
  CalendarTime time;

  // --- failure injection --------------------------------------------------
  // Every fallible call is numbered from 1 in the order it is made (when
  // fail_only is set, only calls of that kind are numbered). The call whose
  // number is fail_at fails, and with fail_after every later one too, as on
  // a full disk. Failing calls set last_error() to failure_errno.
  std::int64_t fail_at = 0;
  bool fail_after = false;
  std::optional<Call> fail_only;
  int failure_errno = EIO;
  std::int64_t calls = 0;
  std::array<std::int64_t, kCallKinds> calls_by_kind{};
  // Description of the call that was failed, e.g. "write _a.frm".
  std::string failed_call;
  // How many files are open right now.
  int open_files = 0;

  // --- Platform -----------------------------------------------------------
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
  std::unique_ptr<File> create_new(const std::string& name, std::uint32_t permissions) override;
  std::unique_ptr<File> create_exclusive(const std::string& name) override;
  bool file_status(const std::string& name, FileStatus& status) override;
  bool sync_directory() override;
  LockResult lock_directory(std::unique_ptr<DirectoryLock>& lock) override;
  LockResult lock_directory_at(const std::string& path, LockMode mode, bool wait,
                               std::unique_ptr<DirectoryLock>& lock) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool remove(const std::string& name) override;
  bool list_files(std::string_view prefix, std::string_view suffix,
                  std::vector<std::string>& names) override;
  // A directory's files are the files named "DIR/NAME"; `directories` says
  // which names are directories.
  bool is_directory(const std::string& path) override { return directories.count(path) > 0; }
  bool directory_files(const std::string& path, std::vector<std::string>& names) override;
  // The names of `directories` directly in it (no links are modelled).
  bool directory_subdirectories(const std::string& path, std::vector<std::string>& names) override;
  std::int64_t now_seconds() override { return seconds; }
  std::int64_t monotonic_ms() override { return monotonic; }
  CalendarTime local_now() override { return time; }
  bool console_write(ConsoleStream stream, const char* buf, std::size_t n) override;
  bool console_is_terminal(ConsoleStream stream) override;
  bool console_is_utf8_terminal(ConsoleStream stream) override;
  int last_error() override;
  bool names_ignore_case() override { return ignore_case; }
  PathStyle path_style() override { return paths; }
  std::string error_text(int error_number) override;

  // Counts a fallible call; true when it is to fail.
  bool should_fail(Call call, const std::string& what);
  // What last_error() answers on this thread from now on (for the doubles
  // built on this platform).
  void set_error(int error);
  void note(const std::string& event) {
    if (tracing) trace.push_back(event);
  }

 private:
  // The stored name a name finds: itself, or where case is ignored the
  // stored name that differs from it only in letter case.
  std::string stored(const std::string& name) const;
  // Counts a listing of the directory; false (with the error set) when it
  // fails or is no directory, else the prefix of the names in it.
  bool listable(const std::string& path, std::string& prefix);
  std::map<std::string, std::shared_ptr<std::string>> files_;
  mutable std::recursive_mutex mutex_;
  bool held_elsewhere(const std::string& path, LockMode mode);
  friend class VirtualFile;
  friend class VirtualPathLock;
};

}  // namespace tessera
