// The site's directory calls on Windows, through the wide-character calls
// (names are UTF-8 inside the program). A link is a reparse point (a
// symbolic link or a junction): never followed, as on POSIX.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/windows_platform.h"
#include "site/site_directories.h"

namespace tessera::site {
namespace {

// As the platform's calls set errno, but for the one error the site meets
// that the platform's table has no number for: a path through a file.
void set_errno_from(DWORD error) {
  errno = error == ERROR_DIRECTORY ? ENOTDIR : errno_from_win32(error);
}

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The attributes of the name itself (a link is not followed).
DWORD attributes_of(const std::string& path) { return ::GetFileAttributesW(to_wide(path).c_str()); }

// The identity of a directory: its volume and its file index.
bool directory_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = ::CreateFileW(to_wide(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  return ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class WindowsDirectories : public SiteDirectories {
 public:
  bool make_directory(const std::string& path) override {
    const DWORD a = attributes_of(path);
    if (a != INVALID_FILE_ATTRIBUTES) {
      if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
      errno = ENOTDIR;
      return false;
    }
    std::wstring wide = to_wide(path);
    while (wide.size() > 1 && is_separator(wide.back())) wide.pop_back();
    const std::size_t cut = wide.find_last_of(L"/\\");
    // The parent first, unless it is a root ("\", "C:\") or a drive ("C:").
    if (cut != std::wstring::npos && cut > 0 && wide[cut - 1] != L':' &&
        !make_directory(from_wide(wide.substr(0, cut))))
      return false;
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
    set_errno_from(error);
    return false;
  }

  Made make_own_directory(const std::string& path) override {
    if (!::CreateDirectoryW(to_wide(path).c_str(), nullptr)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS) {
        set_errno_from(error);
        return Made::failed;
      }
    }
    const DWORD a = attributes_of(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
      set_errno_from(::GetLastError());
      return Made::failed;
    }
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Made::link;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return Made::directory;
    errno = ENOTDIR;
    return Made::failed;
  }

  bool list_all(const std::string& path, std::vector<std::string>& names) override {
    const bool listed = list_entries(path, names);
    std::sort(names.begin(), names.end());
    return listed;
  }

  bool exists(const std::string& path) override {
    return attributes_of(path) != INVALID_FILE_ATTRIBUTES;
  }

  bool same_directory(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return directory_identity(a, ia) && directory_identity(b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }
};

}  // namespace

std::unique_ptr<SiteDirectories> system_directories() {
  return std::make_unique<WindowsDirectories>();
}

}  // namespace tessera::site
