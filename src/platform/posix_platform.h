// The platform of POSIX systems (Linux, macOS).
#pragma once

#include "platform/platform.h"

namespace tessera {

// Holds no data of its own: the calls go to the system, and last_error() is errno as it stands.
// Ask for it before any other call that may change errno.
class PosixPlatform : public Platform {
 public:
  // Gives null for what is not a regular file, even if the system could open it: EISDIR for a
  // directory, otherwise ESPIPE.
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
  // Sets the bits again after creation, since the umask has already cut those given to the open.
  std::unique_ptr<File> create_new(const std::string& name, std::uint32_t permissions) override;
  std::unique_ptr<File> create_exclusive(const std::string& name) override;
  bool file_status(const std::string& name, FileStatus& status) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_directory() override;
  LockResult lock_directory(std::unique_ptr<DirectoryLock>& lock) override;
  LockResult lock_directory_at(const std::string& path, LockMode mode, bool wait,
                               std::unique_ptr<DirectoryLock>& lock) override;
  bool remove(const std::string& name) override;
  // Follows links: one to a regular file is listed, one to nothing is passed over.
  bool list_files(std::string_view prefix, std::string_view suffix,
                  std::vector<std::string>& names) override;
  bool is_directory(const std::string& path) override;
  bool directory_files(const std::string& path, std::vector<std::string>& names) override;
  bool directory_subdirectories(const std::string& path, std::vector<std::string>& names) override;
  std::int64_t now_seconds() override;
  CalendarTime local_now() override;
  bool console_write(ConsoleStream stream, const char* buf, std::size_t n) override;
  bool console_is_terminal(ConsoleStream stream) override;
  // A terminal whose locale, as the environment names it (LC_ALL, LC_CTYPE,
  // LANG), has the character set UTF-8.
  bool console_is_utf8_terminal(ConsoleStream stream) override;
  int last_error() override;
  std::string error_text(int error_number) override;
};

}  // namespace tessera
