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
#include "platform/utf8_pieces.h"

namespace tessera {

// Win32 error codes onto the C runtime's error numbers, so every failure
// is described by the same table of texts.
int errno_from_win32(unsigned long error) {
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

namespace {

// Must directly follow the failed call: a later Win32 call, CloseHandle included, may replace the
// code it reads.
void set_errno_from_last_error() { errno = errno_from_win32(::GetLastError()); }

// Owns the descriptor, with -1 meaning already closed. The destructor discards the result of
// closing, so a caller who must know that the data arrived has to call close().
class WindowsFile : public File {
 public:
  explicit WindowsFile(int fd) : fd_(fd) {}
  ~WindowsFile() override {
    if (fd_ >= 0) ::_close(fd_);
  }
  long read(char* buf, std::size_t n) override {
    // _read returns an int, so a request is capped at 1,073,741,823 bytes. A result below n is
    // therefore no sign of the end of the file; only 0 is.
    unsigned int chunk = static_cast<unsigned int>(std::min<std::size_t>(n, INT_MAX / 2));
    int got = ::_read(fd_, buf, chunk);
    return got < 0 ? -1 : static_cast<long>(got);
  }
  bool write(const char* buf, std::size_t n) override {
    // _write may take less than it was offered, so the loop goes on from where it stopped.
    // 3,000,000,000 bytes go as two chunks of 1,073,741,823 and one of 852,516,354 when each is
    // taken whole. With n = 0 nothing is called and the result is true.
    while (n > 0) {
      unsigned int chunk = static_cast<unsigned int>(std::min<std::size_t>(n, INT_MAX / 2));
      int put = ::_write(fd_, buf, chunk);
      if (put < 0) return false;
      if (put == 0) {  // nothing taken: the disk is full
        // _write reported no error, so errno has to be set here; simply trying again could loop
        // forever.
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
  // A length beyond the end extends the file with zero bytes.
  bool truncate(std::int64_t length) override { return ::_chsize_s(fd_, length) == 0; }
  bool sync() override {
    // The handle still belongs to the descriptor and must not be closed here.
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    if (h == INVALID_HANDLE_VALUE) {
      errno = EBADF;
      return false;
    }
    // Flushing needs write access, so on a file opened for reading this fails with EACCES.
    if (::FlushFileBuffers(h)) return true;
    set_errno_from_last_error();
    return false;
  }
  bool close() override {
    int fd = fd_;
    // Cleared before the result is known, so the destructor does not close the same number again
    // even if _close fails. By then the number might belong to another file.
    fd_ = -1;
    return ::_close(fd) == 0;
  }

 private:
  int fd_;
};

// The directory lock: a named mutex whose name is the directory's identity
// (volume serial number and file index, so every path to the directory
// names the same mutex). The system abandons it when its process ends,
// however it ends, and the next run takes it over. A mutex belongs to the
// thread that took it, which alone can let it go: every hold is taken and
// given up on one thread.
class WindowsDirectoryLock : public DirectoryLock {
 public:
  // Takes over a mutex that the calling thread already owns. Windows lets only the owning thread
  // release it, so the object must be destroyed on the thread that took the lock.
  explicit WindowsDirectoryLock(HANDLE mutex) : mutex_(mutex) {}
  ~WindowsDirectoryLock() override {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

// A shared hold: the directory's readers' mark kept open (see
// lock_directory_named below).
class WindowsReadingHold : public DirectoryLock {
 public:
  explicit WindowsReadingHold(HANDLE mark) : mark_(mark) {}
  ~WindowsReadingHold() override { ::CloseHandle(mark_); }

 private:
  HANDLE mark_;
};

// Opens a file or directory for asking about it only, without following a
// link.
HANDLE open_for_query(const std::wstring& name) {
  // Access 0 asks for no reading or writing, so files in use elsewhere can still be queried.
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory could not be opened at all. The caller closes
  // the handle.
  return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The result may be null when the process has no such stream, or INVALID_HANDLE_VALUE on an error.
// The handle is borrowed and is not closed.
HANDLE std_handle(ConsoleStream stream) {
  return ::GetStdHandle(stream == ConsoleStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// UTF-8 text onto a console, through its wide-character call: the console
// shows it whatever its code page.
bool write_console_text(HANDLE console, const std::string& text) {
  const std::wstring wide = to_wide(text);
  const wchar_t* at = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
    DWORD put = 0;
    if (!::WriteConsoleW(console, at, chunk, &put, nullptr)) {
      set_errno_from_last_error();
      return false;
    }
    if (put == 0) {
      errno = EIO;
      return false;
    }
    at += put;
    left -= put;
  }
  return true;
}

// The entries "." and ".." are directories, so this drops them too.
bool ordinary_file(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

// Every entry that a search pattern finds and `keep` takes, in the
// system's order.
template <class Keep>
bool find_entries(const std::wstring& pattern, Keep keep, std::vector<std::string>& names) {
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
    if (keep(data)) names.push_back(from_wide(data.cFileName));
  } while (::FindNextFileW(search, &data));
  DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) {
    errno = errno_from_win32(error);
    ok = false;
  }
  ::FindClose(search);
  return ok;
}

// Every ordinary file that a search pattern finds, in the system's order.
bool find_files(const std::wstring& pattern, std::vector<std::string>& names) {
  return find_entries(pattern, ordinary_file, names);
}

// The pattern that finds every entry of the directory at `path`.
std::wstring everything_in(const std::string& path) {
  std::wstring pattern = to_wide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
      pattern.back() != L':')
    pattern += L'\\';
  return pattern + L'*';
}

bool starts_with_folded(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && to_lower(s.substr(0, prefix.size())) == to_lower(prefix);
}

bool ends_with_folded(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap round for a name
  // shorter than the suffix.
  return s.size() >= suffix.size() &&
         to_lower(s.substr(s.size() - suffix.size())) == to_lower(suffix);
}

}  // namespace

std::wstring to_wide(const std::string& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call, without a buffer, only measures; the second fills a string of that size. The
  // length is passed explicitly, so no terminator is counted. A two-byte UTF-8 letter followed by
  // ".frm" is 6 bytes and becomes 5 wide characters.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string from_wide(const std::wstring& text) {
  if (text.empty()) return {};
  // Measures and then fills, like to_wide. The last two arguments have to be null for UTF-8.
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                        nullptr, nullptr);
  return narrow;
}

std::unique_ptr<File> WindowsPlatform::open(const std::string& name, OpenMode mode) {
  // Binary mode keeps line ends and Ctrl-Z untranslated, so offsets and sizes count the bytes
  // really stored. _O_NOINHERIT keeps the descriptor out of child processes such as the one
  // clear_screen starts.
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
    // Set after _close, which may write errno itself.
    errno = directory ? EISDIR : ESPIPE;
    return nullptr;
  }
  return std::make_unique<WindowsFile>(fd);
}

std::unique_ptr<File> WindowsPlatform::create_new(const std::string& name,
                                                  std::uint32_t permissions) {
  // _O_EXCL makes the test for an existing file and the creation one step, so two processes cannot
  // both create the name. The loser gets EEXIST.
  const int flags = _O_BINARY | _O_NOINHERIT | _O_WRONLY | _O_CREAT | _O_EXCL;
  // The one permission Windows keeps is whether the file may be written.
  const int mode = (permissions & 0222) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD;
  // 0640 & 0222 is 0200, so that file stays writable, while 0444 gives a read-only one. The
  // descriptor returned here can write in either case.
  int fd = ::_wopen(to_wide(name).c_str(), flags, mode);
  if (fd < 0) return nullptr;
  return std::make_unique<WindowsFile>(fd);
}

std::unique_ptr<File> WindowsPlatform::create_exclusive(const std::string& name) {
  // CREATE_NEW fails on any name already there, a link too, so nothing is
  // written through one. Others may rename or delete the file while it is
  // open (FILE_SHARE_DELETE): a file written in place of another is renamed
  // over it while it is still being appended to.
  HANDLE h = ::CreateFileW(to_wide(name).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    const int error = errno;
    ::CloseHandle(h);
    errno = error;
    return nullptr;
  }
  return std::make_unique<WindowsFile>(fd);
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

// How long a shared hold that does not wait waits all the same for the
// mutex: other readers hold it for moments only, while they open the mark,
// and so does a tessera run that is refused; tessera at work holds it for
// its whole run.
constexpr DWORD kReadersMomentMs = 200;
// How often an exclusive hold that waits looks again whether the readers
// have gone.
constexpr DWORD kReadersPollMs = 20;

// The lock of the directory at `path`: its identity's named mutex.
//
// A mutex has no shared mode, so shared holds have a mark of their own, a
// named event beside the mutex. A reader takes the mutex (waiting while
// tessera works), opens the mark (making it when it is the first), lets
// the mutex go and keeps the mark open while it reads; the system destroys
// the mark when the last reader closes it, or ends, however it ends. An
// exclusive holder takes the mutex and keeps it, unless the mark exists:
// then readers are at work, and it lets go (busy), or with `wait` takes the
// mutex again every kReadersPollMs until they have gone. So readers share
// the directory, and tessera, which takes the mutex without waiting, is
// refused while any reads it, as on POSIX.
LockResult lock_directory_named(const std::wstring& path, LockMode mode, bool wait,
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
  std::wstring space = L"Global\\";
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (space + id).c_str());
  if (mutex == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
    space = L"Local\\";
    mutex = ::CreateMutexW(nullptr, FALSE, (space + id).c_str());
  }
  if (mutex == nullptr) {
    set_errno_from_last_error();
    return LockResult::failed;
  }
  const std::wstring readers = space + id + L"-readers";
  const DWORD first_wait = wait ? INFINITE : mode == LockMode::shared ? kReadersMomentMs : 0;
  for (DWORD wait_ms = first_wait;; wait_ms = INFINITE) {
    switch (::WaitForSingleObject(mutex, wait_ms)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its holder died
        break;
      case WAIT_TIMEOUT: ::CloseHandle(mutex); return LockResult::busy;
      default:
        set_errno_from_last_error();
        ::CloseHandle(mutex);
        return LockResult::failed;
    }
    if (mode == LockMode::shared) {
      HANDLE mark = ::CreateEventW(nullptr, TRUE, FALSE, readers.c_str());
      if (mark == nullptr) set_errno_from_last_error();
      ::ReleaseMutex(mutex);
      ::CloseHandle(mutex);
      if (mark == nullptr) return LockResult::failed;
      lock = std::make_unique<WindowsReadingHold>(mark);
      return LockResult::held;
    }
    HANDLE mark = ::OpenEventW(SYNCHRONIZE, FALSE, readers.c_str());
    if (mark == nullptr && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
      lock = std::make_unique<WindowsDirectoryLock>(mutex);
      return LockResult::held;
    }
    if (mark != nullptr) ::CloseHandle(mark);
    ::ReleaseMutex(mutex);
    if (!wait) {
      ::CloseHandle(mutex);
      return LockResult::busy;
    }
    ::Sleep(kReadersPollMs);
  }
}

}  // namespace

LockResult WindowsPlatform::lock_directory(std::unique_ptr<DirectoryLock>& lock) {
  return lock_directory_named(L".", LockMode::exclusive, false, lock);
}

LockResult WindowsPlatform::lock_directory_at(const std::string& path, LockMode mode, bool wait,
                                              std::unique_ptr<DirectoryLock>& lock) {
  return lock_directory_named(to_wide(path), mode, wait, lock);
}

bool WindowsPlatform::rename(const std::string& from, const std::string& to) {
  // For tessera, as on DOS, a rename onto an existing file fails; its
  // callers delete the target first. The gallery's replace the target in
  // one step, so that the file's name never names nothing.
  const DWORD flags = options_.replacing_renames ? MOVEFILE_REPLACE_EXISTING : 0;
  if (::MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), flags)) return true;
  set_errno_from_last_error();
  return false;
}

bool WindowsPlatform::remove(const std::string& name) {
  // A file marked read-only is not deleted; the call fails with EACCES.
  if (::DeleteFileW(to_wide(name).c_str())) return true;
  set_errno_from_last_error();
  return false;
}

bool WindowsPlatform::list_files(std::string_view prefix, std::string_view suffix,
                                 std::vector<std::string>& names) {
  std::vector<std::string> all;
  names.clear();
  // Everything is fetched and filtered here because a system pattern also matches 8.3 short names:
  // "*.frm" could let in "_x.frmx".
  if (!find_files(L"*", all)) return false;
  // Testing both lengths together keeps prefix and suffix from sharing characters: with "_" and
  // ".frm" a name needs at least five.
  for (std::string& n : all)
    if (n.size() >= prefix.size() + suffix.size() && starts_with_folded(n, prefix) &&
        ends_with_folded(n, suffix))
      names.push_back(std::move(n));
  // Matching ignores case but sorting goes by bytes, so "_B.frm" comes before "_a.frm".
  std::sort(names.begin(), names.end());
  return true;
}

bool WindowsPlatform::list_directory(const std::string& directory,
                                     std::vector<std::string>& names) {
  // The star is appended directly, so a directory must arrive with its separator: "SUB\" searches
  // inside it, while "SUB" would look for names beginning with SUB. The names come back without
  // the directory.
  return find_files(to_wide(directory) + L"*", names);
}

bool WindowsPlatform::is_directory(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsPlatform::directory_files(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::vector<std::string> all;
  if (!find_files(everything_in(path), all)) return false;
  for (std::string& n : all)
    if (!n.empty() && n.front() != '.') names.push_back(std::move(n));
  std::sort(names.begin(), names.end());
  return true;
}

bool WindowsPlatform::directory_subdirectories(const std::string& path,
                                               std::vector<std::string>& names) {
  auto subdirectory = [](const WIN32_FIND_DATAW& data) {
    const DWORD a = data.dwFileAttributes;
    return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           data.cFileName[0] != L'.';
  };
  if (!find_entries(everything_in(path), subdirectory, names)) return false;
  std::sort(names.begin(), names.end());
  return true;
}

bool list_entries(const std::string& path, std::vector<std::string>& names) {
  auto entry = [](const WIN32_FIND_DATAW& data) {
    const std::wstring_view n = data.cFileName;
    return n != L"." && n != L"..";
  };
  return find_entries(everything_in(path), entry, names);
}

std::vector<std::string> WindowsPlatform::argument_list() {
  const wchar_t* line = ::GetCommandLineW();
  // Takes the raw command line, program name included, and hands over list_directory as the way to
  // look up names.
  return expand_command_line(from_wide(line ? line : L""), &WindowsPlatform::list_directory, true);
}

std::int64_t WindowsPlatform::now_seconds() {
  return static_cast<std::int64_t>(::_time64(nullptr));
}

CalendarTime WindowsPlatform::local_now() {
  __time64_t t = ::_time64(nullptr);
  struct tm tm {};
  ::_localtime64_s(&tm, &t);
  // The C runtime counts years from 1900 and months from 0, so 100 and 0 become 2000 and 1.
  return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

bool WindowsPlatform::console_write(ConsoleStream stream, const char* buf, std::size_t n) {
  HANDLE h = std_handle(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  DWORD mode = 0;
  if (options_.unicode_console && ::GetConsoleMode(h, &mode))
    return console_write_wide(stream, h, buf, n);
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

bool WindowsPlatform::console_write_wide(ConsoleStream stream, void* console, const char* buf,
                                         std::size_t n) {
  std::string& unfinished = unfinished_[stream == ConsoleStream::out ? 0 : 1];
  std::string text = unfinished + std::string(buf, n);
  const std::size_t finished = finished_utf8_length(text);
  unfinished = text.substr(finished);
  text.resize(finished);
  return write_console_text(console, text);
}

WindowsPlatform::~WindowsPlatform() {
  // A sequence left unfinished at the end is written as it is.
  for (ConsoleStream stream : {ConsoleStream::out, ConsoleStream::err}) {
    const std::string& unfinished = unfinished_[stream == ConsoleStream::out ? 0 : 1];
    if (!unfinished.empty()) write_console_text(std_handle(stream), unfinished);
  }
}

bool WindowsPlatform::console_is_terminal(ConsoleStream stream) {
  DWORD mode = 0;
  // The query succeeds only on a console handle, so a stream sent to a file or a pipe gives false.
  // The mode itself is not used.
  return ::GetConsoleMode(std_handle(stream), &mode) != 0;
}

bool WindowsPlatform::console_is_utf8_terminal(ConsoleStream stream) {
  // The code page belongs to the console and not to the stream, so it means something only once
  // the stream is known to go there.
  return console_is_terminal(stream) && ::GetConsoleOutputCP() == CP_UTF8;
}

int WindowsPlatform::last_error() { return errno; }

std::string WindowsPlatform::error_text(int error_number) {
  return system_error_text(error_number);
}

int WindowsPlatform::clear_screen() {
  // cls is built into the command interpreter, so it has to run through one. A result of -1 means
  // that the interpreter could not be started; otherwise it is the command's exit status.
  int result = ::_wsystem(L"cls");
  return result == -1 ? -1 : result;
}

}  // namespace tessera

#endif  // _WIN32
