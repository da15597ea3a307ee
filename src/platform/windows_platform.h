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
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
  std::unique_ptr<File> create_new(const std::string& name, std::uint32_t permissions) override;
  std::unique_ptr<File> create_exclusive(const std::string& name) override;
  bool file_status(const std::string& name, FileStatus& status) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_directory() override;
  LockResult lock_directory(std::unique_ptr<DirectoryLock>& lock) override;
  // Shared or not, the directory's one mutex (see the .cc file).
  LockResult lock_directory_at(const std::string& path, LockMode mode, bool wait,
                               std::unique_ptr<DirectoryLock>& lock) override;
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
  // Runs "cls" through the command interpreter.
  int clear_screen() override;

  // The ordinary files of a directory given as a pattern's directory part
  // as typed ("" the current one), in the order the system returns them.
  static bool list_directory(const std::string& directory, std::vector<std::string>& names);
  // The argument list from the process's raw command line, wildcards
  // expanded (command_words.h).
  static std::vector<std::string> argument_list();
};

// UTF-8 to UTF-16 and back (the system's replacement character for bytes
// that are no UTF-8).
std::wstring to_wide(const std::string& text);
std::string from_wide(const std::wstring& text);

}  // namespace tessera

#endif  // _WIN32
