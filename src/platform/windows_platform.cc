#ifdef _WIN32

#include "platform/windows_platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/command_words.h"
#include "platform/error_text.h"
#include "platform/paths.h"

namespace tessera {
namespace {

// Win32 error codes onto the C runtime's error numbers, so every failure
// is described by the same table of texts.
int errno_from_win32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return EINVAL;
  }
}

void set_errno_from_last_error() { errno = errno_from_win32(::GetLastError()); }

class WindowsFile : public File {
 public:
  explicit WindowsFile(int fd) : fd_(fd) {}
  ~WindowsFile() override {
    if (fd_ >= 0) ::_close(fd_);
  }
  long read(char* buf, std::size_t n) override {
    unsigned int chunk = static_cast<unsigned int>(std::min<std::size_t>(n, INT_MAX / 2));
    int got = ::_read(fd_, buf, chunk);
    return got < 0 ? -1 : static_cast<long>(got);
  }
  bool write(const char* buf, std::size_t n) override {
    while (n > 0) {
      unsigned int chunk = static_cast<unsigned int>(std::min<std::size_t>(n, INT_MAX / 2));
      int put = ::_write(fd_, buf, chunk);
      if (put < 0) return false;
      if (put == 0) {  // nothing taken: the disk is full
        errno = ENOSPC;
        return false;
      }
      buf += put;
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }
  bool seek(std::int64_t offset) override { return ::_lseeki64(fd_, offset, SEEK_SET) >= 0; }
  std::int64_t size() override { return ::_filelengthi64(fd_); }
  bool truncate(std::int64_t length) override { return ::_chsize_s(fd_, length) == 0; }
  bool sync() override {
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    if (h == INVALID_HANDLE_VALUE) {
      errno = EBADF;
      return false;
    }
    if (::FlushFileBuffers(h)) return true;
    set_errno_from_last_error();
    return false;
  }
  bool close() override {
    int fd = fd_;
    fd_ = -1;
    return ::_close(fd) == 0;
  }

 private:
  int fd_;
};

// The directory lock: a named mutex whose name is the directory's identity
// (volume serial number and file index, so every path to the directory
// names the same mutex). The system abandons it when its process ends,
// however it ends, and the next run takes it over.
class WindowsDirectoryLock : public DirectoryLock {
 public:
  explicit WindowsDirectoryLock(HANDLE mutex) : mutex_(mutex) {}
  ~WindowsDirectoryLock() override {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

// Opens a file or directory for asking about it only, without following a
// link.
HANDLE open_for_query(const std::wstring& name) {
  return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE std_handle(ConsoleStream stream) {
  return ::GetStdHandle(stream == ConsoleStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool ordinary_file(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

// Every ordinary file that a search pattern finds, in the system's order.
bool find_files(const std::wstring& pattern, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW data;
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return true;
    errno = errno_from_win32(error);
    return false;
  }
  bool ok = true;
  do {
    if (ordinary_file(data)) names.push_back(from_wide(data.cFileName));
  } while (::FindNextFileW(search, &data));
  DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) {
    errno = errno_from_win32(error);
    ok = false;
  }
  ::FindClose(search);
  return ok;
}

bool starts_with_folded(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && to_lower(s.substr(0, prefix.size())) == to_lower(prefix);
}

bool ends_with_folded(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         to_lower(s.substr(s.size() - suffix.size())) == to_lower(suffix);
}

}  // namespace

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string from_wide(const std::wstring& text) {
  if (text.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                        nullptr, nullptr);
  return narrow;
}

std::unique_ptr<File> WindowsPlatform::open(const std::string& name, OpenMode mode) {
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (mode) {
    case OpenMode::read: flags |= _O_RDONLY; break;
    case OpenMode::write: flags |= _O_WRONLY | _O_CREAT | _O_TRUNC; break;
    case OpenMode::append_read: flags |= _O_RDWR | _O_CREAT | _O_APPEND; break;
  }
  std::wstring wide = to_wide(name);
  int fd = ::_wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    // A name the file system cannot hold (a wildcard pattern that matched
    // nothing, say) names no file, as on DOS.
    if (errno == EINVAL && ::GetLastError() == ERROR_INVALID_NAME) errno = ENOENT;
    return nullptr;
  }
  // Entries are found by seeking back and forth, so only files that can be
  // read again from any position will do (not a device such as CON or NUL).
  struct _stati64 st;
  if (::_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    bool directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    ::_close(fd);
    errno = directory ? EISDIR : ESPIPE;
    return nullptr;
  }
  return std::make_unique<WindowsFile>(fd);
}

std::unique_ptr<File> WindowsPlatform::create_new(const std::string& name,
                                                  std::uint32_t permissions) {
  const int flags = _O_BINARY | _O_NOINHERIT | _O_WRONLY | _O_CREAT | _O_EXCL;
  // The one permission Windows keeps is whether the file may be written.
  const int mode = (permissions & 0222) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD;
  int fd = ::_wopen(to_wide(name).c_str(), flags, mode);
  if (fd < 0) return nullptr;
  return std::make_unique<WindowsFile>(fd);
}

std::unique_ptr<File> WindowsPlatform::create_exclusive(const std::string& name) {
  return create_new(name, 0666);
}

bool WindowsPlatform::file_status(const std::string& name, FileStatus& status) {
  const std::wstring wide = to_wide(name);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    set_errno_from_last_error();
    return false;
  }
  const DWORD attributes = data.dwFileAttributes;
  status.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  status.permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  status.is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  status.type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileType::link
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileType::directory
                                                                 : FileType::regular;
  HANDLE h = open_for_query(wide);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  if (!ok) set_errno_from_last_error();
  ::CloseHandle(h);
  if (ok && info.nNumberOfLinks > 1) status.is_link = true;
  return ok;
}

bool WindowsPlatform::sync_directory() {
  // Windows offers no flush of a directory's entries; its file systems
  // journal them themselves.
  return true;
}

namespace {

// The lock of the directory at `path`: its identity's named mutex, waited
// for up to `wait_ms`. A mutex has no shared mode, so readers that share
// the lock elsewhere take turns with it here, and tessera keeps out while
// any of them holds it.
LockResult lock_directory_named(const std::wstring& path, DWORD wait_ms,
                                std::unique_ptr<DirectoryLock>& lock) {
  HANDLE dir = open_for_query(path);
  if (dir == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return LockResult::failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool known = ::GetFileInformationByHandle(dir, &info) != 0;
  if (!known) set_errno_from_last_error();
  ::CloseHandle(dir);
  if (!known) return LockResult::failed;
  auto hex = [](DWORD value) {
    std::wstring digits(8, L'0');
    for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = L"0123456789abcdef"[value & 15];
    return digits;
  };
  const std::wstring id = L"tessera-dir-" + hex(info.dwVolumeSerialNumber) + L"-" +
                          hex(info.nFileIndexHigh) + hex(info.nFileIndexLow);
  // Seen by every session of the machine where that is allowed, else by
  // this session's.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Global\\" + id).c_str());
  if (mutex == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED)
    mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + id).c_str());
  if (mutex == nullptr) {
    set_errno_from_last_error();
    return LockResult::failed;
  }
  switch (::WaitForSingleObject(mutex, wait_ms)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder died
      lock = std::make_unique<WindowsDirectoryLock>(mutex);
      return LockResult::held;
    case WAIT_TIMEOUT: ::CloseHandle(mutex); return LockResult::busy;
    default:
      set_errno_from_last_error();
      ::CloseHandle(mutex);
      return LockResult::failed;
  }
}

}  // namespace

LockResult WindowsPlatform::lock_directory(std::unique_ptr<DirectoryLock>& lock) {
  return lock_directory_named(L".", 0, lock);
}

LockResult WindowsPlatform::lock_directory_at(const std::string& path, LockMode, bool wait,
                                              std::unique_ptr<DirectoryLock>& lock) {
  return lock_directory_named(to_wide(path), wait ? INFINITE : 0, lock);
}

bool WindowsPlatform::rename(const std::string& from, const std::string& to) {
  // As on DOS, a rename onto an existing file fails; the callers delete the
  // target first.
  if (::MoveFileW(to_wide(from).c_str(), to_wide(to).c_str())) return true;
  set_errno_from_last_error();
  return false;
}

bool WindowsPlatform::remove(const std::string& name) {
  if (::DeleteFileW(to_wide(name).c_str())) return true;
  set_errno_from_last_error();
  return false;
}

bool WindowsPlatform::list_files(std::string_view prefix, std::string_view suffix,
                                 std::vector<std::string>& names) {
  std::vector<std::string> all;
  names.clear();
  if (!find_files(L"*", all)) return false;
  for (std::string& n : all)
    if (n.size() >= prefix.size() + suffix.size() && starts_with_folded(n, prefix) &&
        ends_with_folded(n, suffix))
      names.push_back(std::move(n));
  std::sort(names.begin(), names.end());
  return true;
}

bool WindowsPlatform::list_directory(const std::string& directory,
                                     std::vector<std::string>& names) {
  return find_files(to_wide(directory) + L"*", names);
}

std::vector<std::string> WindowsPlatform::argument_list() {
  const wchar_t* line = ::GetCommandLineW();
  return expand_command_line(from_wide(line ? line : L""), &WindowsPlatform::list_directory, true);
}

std::int64_t WindowsPlatform::now_seconds() {
  return static_cast<std::int64_t>(::_time64(nullptr));
}

CalendarTime WindowsPlatform::local_now() {
  __time64_t t = ::_time64(nullptr);
  struct tm tm {};
  ::_localtime64_s(&tm, &t);
  return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

bool WindowsPlatform::console_write(ConsoleStream stream, const char* buf, std::size_t n) {
  HANDLE h = std_handle(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  while (n > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(h, buf, chunk, &put, nullptr)) {
      set_errno_from_last_error();
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    buf += put;
    n -= put;
  }
  return true;
}

bool WindowsPlatform::console_is_terminal(ConsoleStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(std_handle(stream), &mode) != 0;
}

bool WindowsPlatform::console_is_utf8_terminal(ConsoleStream stream) {
  return console_is_terminal(stream) && ::GetConsoleOutputCP() == CP_UTF8;
}

int WindowsPlatform::last_error() { return errno; }

std::string WindowsPlatform::error_text(int error_number) {
  return system_error_text(error_number);
}

int WindowsPlatform::clear_screen() {
  int result = ::_wsystem(L"cls");
  return result == -1 ? -1 : result;
}

}  // namespace tessera

#endif  // _WIN32
