#ifndef _WIN32

#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/error_text.h"

namespace tessera {
namespace {

// Writes all n bytes, going on after interruptions and short writes.
bool write_all(int fd, const char* buf, std::size_t n) {
  // With n 0 no system call is made and the result is true. After a failure some of the bytes may
  // already be out, and the caller is not told how many.
  while (n > 0) {
    ssize_t put = ::write(fd, buf, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buf += put;
    // A short write only moves the window: 10 asked and 4 written leave 6 for the next round.
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool sync_fd(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Closes a descriptor without letting the close change errno.
void close_keeping_errno(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

// The directory lock: a flock on the directory itself, so no file is added
// to the collection, and the system drops it when the process ends however
// it ends.
class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  // Nothing unlocks explicitly: the flock goes when the descriptor is closed, so the lock lasts as
  // long as this object.
  ~PosixDirectoryLock() override { ::close(fd_); }

 private:
  int fd_;
};

// Takes the flock of the directory at `path` in the mode asked for.
LockResult flock_directory(const char* path, int operation, std::unique_ptr<DirectoryLock>& lock) {
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LockResult::failed;
  for (;;) {
    if (::flock(fd, operation) == 0) break;
    if (errno == EINTR) continue;
    const bool busy = errno == EWOULDBLOCK;
    close_keeping_errno(fd);
    return busy ? LockResult::busy : LockResult::failed;
  }
  lock = std::make_unique<PosixDirectoryLock>(fd);
  return LockResult::held;
}

// Owns one descriptor, with -1 once close() has given it up. The destructor closes without
// reporting, so a caller who needs to know whether closing worked must call close().
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  long read(char* buf, std::size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_, buf, n);
      // A count below n is passed on as it is; only interruptions are retried.
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -1;
    }
  }
  bool write(const char* buf, std::size_t n) override { return write_all(fd_, buf, n); }
  bool seek(std::int64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }
  std::int64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
  }
  std::int64_t seek_end() override {
    // One call both moves the offset and measures the file, where the base class needs size() and
    // then seek().
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<std::int64_t>(end);
  }
  bool truncate(std::int64_t length) override {
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
  }
  bool sync() override { return sync_fd(fd_); }
  bool close() override {
    int fd = fd_;
    // Cleared before the close, and even if that fails: otherwise the destructor would close the
    // same number again, which may belong to another file by then.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<File> PosixPlatform::open(const std::string& name, OpenMode mode) {
  // O_NONBLOCK serves the open alone and is taken off again once the file proves to be a regular
  // one.
  int flags = O_CLOEXEC | O_NONBLOCK;  // a FIFO must not hang the open
  switch (mode) {
    case OpenMode::read: flags |= O_RDONLY; break;
    case OpenMode::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    // O_APPEND sends each write to the end and leaves the offset there, so reading on elsewhere
    // needs a seek first.
    case OpenMode::append_read: flags |= O_RDWR | O_CREAT | O_APPEND; break;
  }
  int fd;
  do {
    // The mode matters only when the file is created now, and the umask is taken off it.
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return nullptr;
  }
  // Entries are found by seeking back and forth, so only files that can be
  // read again from any position will do.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which could change errno. A directory gets this far when opened for
    // reading; the writing modes are already refused by the open.
    errno = S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<File> PosixPlatform::create_new(const std::string& name,
                                                std::uint32_t permissions) {
  const mode_t mode = static_cast<mode_t>(permissions & 07777);
  int fd;
  do {
    // O_EXCL makes the check for an existing name and the creation one step, so no other process
    // can slip a file in between.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // The bits as asked, whatever the umask took away.
  if (::fchmod(fd, mode) != 0) {
    close_keeping_errno(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<File> PosixPlatform::create_exclusive(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

bool PosixPlatform::file_status(const std::string& name, FileStatus& status) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return false;
  status.is_link = S_ISLNK(st.st_mode) || st.st_nlink > 1;
  status.type = S_ISREG(st.st_mode)   ? FileType::regular
                : S_ISDIR(st.st_mode) ? FileType::directory
                : S_ISLNK(st.st_mode) ? FileType::link
                                      : FileType::other;
  status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  status.size = static_cast<std::int64_t>(st.st_size);
  return true;
}

bool PosixPlatform::sync_directory() {
  // Names live in the directory, not in the files, so a rename or removal is made lasting by an
  // fsync of the directory itself.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = sync_fd(fd);
  if (!ok) {
    close_keeping_errno(fd);
    return false;
  }
  return ::close(fd) == 0;
}

LockResult PosixPlatform::lock_directory(std::unique_ptr<DirectoryLock>& lock) {
  return flock_directory(".", LOCK_EX | LOCK_NB, lock);
}

LockResult PosixPlatform::lock_directory_at(const std::string& path, LockMode mode, bool wait,
                                            std::unique_ptr<DirectoryLock>& lock) {
  const int operation = (mode == LockMode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
  return flock_directory(path.c_str(), operation, lock);
}

bool PosixPlatform::rename(const std::string& from, const std::string& to) {
  // An existing `to` is replaced in one step; at no moment is the name missing.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixPlatform::remove(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool PosixPlatform::list_files(std::string_view prefix, std::string_view suffix,
                               std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(".");
  if (!dir) return false;
  int saved = 0;
  for (;;) {
    // Only readdir's own errno tells its end from its failure: the stat of
    // an earlier name may have set one.
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) {
      saved = errno;
      break;
    }
    std::string_view n(ent->d_name);
    if (n.empty() || n.front() == '.') continue;  // hidden
    if (n.size() < prefix.size() + suffix.size() || !n.starts_with(prefix) || !n.ends_with(suffix))
      continue;
    struct stat st;
    if (::stat(ent->d_name, &st) != 0) {
      // Gone since it was listed, a link to nothing or a loop of links: no
      // ordinary file. A name whose kind cannot be learnt fails the listing.
      if (errno == ENOENT || errno == ELOOP) continue;
      saved = errno;
      break;
    }
    if (!S_ISREG(st.st_mode)) continue;
    names.emplace_back(n);
  }
  ::closedir(dir);
  if (saved != 0) {
    errno = saved;
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

bool PosixPlatform::is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The names directly in a directory but the hidden ones, whose status as
// `status` (stat or lstat) gives it passes `keep`, in byte order.
bool list_directory(const std::string& path, std::vector<std::string>& names,
                    int (*status)(const char*, struct stat*), bool (*keep)(mode_t)) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  std::string prefix = path.ends_with("/") ? path : path + "/";
  for (;;) {
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) break;
    std::string_view n(ent->d_name);
    if (n.empty() || n.front() == '.') continue;  // hidden
    struct stat st;
    if (status((prefix + ent->d_name).c_str(), &st) != 0 || !keep(st.st_mode)) continue;
    names.emplace_back(n);
  }
  int saved = errno;
  ::closedir(dir);
  if (saved != 0) {
    errno = saved;
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

bool PosixPlatform::directory_files(const std::string& path, std::vector<std::string>& names) {
  return list_directory(path, names, ::stat, [](mode_t m) { return S_ISREG(m); });
}

bool PosixPlatform::directory_subdirectories(const std::string& path,
                                             std::vector<std::string>& names) {
  return list_directory(path, names, ::lstat, [](mode_t m) { return S_ISDIR(m); });
}

std::int64_t PosixPlatform::now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

CalendarTime PosixPlatform::local_now() {
  std::time_t t = std::time(nullptr);
  struct tm tm {};
  ::localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

bool PosixPlatform::console_write(ConsoleStream stream, const char* buf, std::size_t n) {
  return write_all(stream == ConsoleStream::out ? 1 : 2, buf, n);
}

bool PosixPlatform::console_is_terminal(ConsoleStream stream) {
  return ::isatty(stream == ConsoleStream::out ? 1 : 2) == 1;
}

bool PosixPlatform::console_is_utf8_terminal(ConsoleStream stream) {
  if (!console_is_terminal(stream)) return false;
  // The environment's locale is loaded into a locale object of its own and
  // asked for its character set; the program's locale stays "C" throughout,
  // so no conversion, no error text and no number it prints can change.
  locale_t wanted = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (wanted == static_cast<locale_t>(0)) return false;  // not installed: say no
  // The name may be stored inside `wanted`, so it is compared before that locale is freed.
  const char* codeset = ::nl_langinfo_l(CODESET, wanted);
  const bool utf8 =
      codeset && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
  ::freelocale(wanted);
  return utf8;
}

int PosixPlatform::last_error() { return errno; }

std::string PosixPlatform::error_text(int error_number) { return system_error_text(error_number); }

}  // namespace tessera

#endif  // !_WIN32
