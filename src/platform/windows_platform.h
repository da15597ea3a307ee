// The platform of Windows (Win32). Names are UTF-8 inside the program and
// go to and from the system through the wide-character calls, so names
// outside ASCII survive. The file system ignores letter case; the screen is
// cleared by the command interpreter's "cls"; wildcards on the command line
// are expanded by the program itself (command_words.h), since the command
// shell leaves them alone.
#pragma once

#ifdef _WIN32

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessera {

class WindowsPlatform : public Platform {
 public:
  // What tessera-gallery asks of the system beyond what tessera does (which
  // keeps the DOS program's ways): a rename replaces a file under the new
  // name, as on POSIX, and text for a console is UTF-8, shown through the
  // console's wide-character calls whatever its code page.
  struct Options {
    bool replacing_renames = false;
    bool unicode_console = false;
  };
  WindowsPlatform() = default;
  explicit WindowsPlatform(Options options) : options_(options) {}
  ~WindowsPlatform() override;

  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
  std::unique_ptr<File> create_new(const std::string& name, std::uint32_t permissions) override;
  std::unique_ptr<File> create_exclusive(const std::string& name) override;
  bool file_status(const std::string& name, FileStatus& status) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_directory() override;
  LockResult lock_directory(std::unique_ptr<DirectoryLock>& lock) override;
  // The directory's mutex, and for shared holds its readers' mark (see the
  // .cc file).
  LockResult lock_directory_at(const std::string& path, LockMode mode, bool wait,
                               std::unique_ptr<DirectoryLock>& lock) override;
  bool is_directory(const std::string& path) override;
  // Ordinary files (no directories, hidden or system files, no names that
  // begin with "."), in byte order.
  bool directory_files(const std::string& path, std::vector<std::string>& names) override;
  // Directories, no links to one (reparse points) and no names that begin
  // with ".", in byte order.
  bool directory_subdirectories(const std::string& path, std::vector<std::string>& names) override;
  bool remove(const std::string& name) override;
  // Ordinary files only (no directories, hidden or system files); prefix
  // and suffix match in either letter case; names in byte order.
  bool list_files(std::string_view prefix, std::string_view suffix,
                  std::vector<std::string>& names) override;
  std::int64_t now_seconds() override;
  CalendarTime local_now() override;
  bool console_write(ConsoleStream stream, const char* buf, std::size_t n) override;
  // A console, not a file or pipe.
  bool console_is_terminal(ConsoleStream stream) override;
  // A console whose output code page is UTF-8 (65001).
  bool console_is_utf8_terminal(ConsoleStream stream) override;
  int last_error() override;
  // The C runtime's description of the error number (Win32 errors are
  // mapped onto these numbers first).
  std::string error_text(int error_number) override;
  bool names_ignore_case() override { return true; }
  PathStyle path_style() override { return PathStyle::windows; }
  // Runs "cls" through the command interpreter.
  int clear_screen() override;

  // The ordinary files of a directory given as a pattern's directory part
  // as typed ("" the current one), in the order the system returns them.
  static bool list_directory(const std::string& directory, std::vector<std::string>& names);
  // The argument list from the process's raw command line, wildcards
  // expanded (command_words.h).
  static std::vector<std::string> argument_list();

 private:
  // Writes UTF-8 to a console as UTF-16; a sequence cut at the end of one
  // write is completed by the next.
  bool console_write_wide(ConsoleStream stream, void* console, const char* buf, std::size_t n);

  Options options_;
  std::string unfinished_[2];  // the start of a UTF-8 sequence, per stream
};

// UTF-8 to UTF-16 and back (the system's replacement character for bytes
// that are no UTF-8).
std::wstring to_wide(const std::string& text);
std::string from_wide(const std::wstring& text);

// A Win32 error code (GetLastError's) as the C runtime's error number that
// error_text describes; EINVAL for one it has no number for.
int errno_from_win32(unsigned long error);

// Every entry of the directory at `path` but "." and ".." (links among
// them), in the system's order; false, with errno set, when it cannot be
// listed.
bool list_entries(const std::string& path, std::vector<std::string>& names);

}  // namespace tessera

#endif  // _WIN32
