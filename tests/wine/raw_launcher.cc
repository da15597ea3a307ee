// A test helper for the Windows build under wine: starts a program with a
// command line given byte for byte, as a user types it into a command shell
// that leaves quotes and wildcards to the program. (wine itself builds a
// program's command line from a Unix argument list and escapes every quote.)
//
//   raw_launcher.exe FILE
//
// FILE holds the whole command line in UTF-8, program name first. The
// program shares the launcher's standard handles; the launcher ends with the
// program's exit code, or 255 when it cannot be started.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 255;
  FILE* f = _wfopen(argv[1], L"rb");
  if (!f) return 255;
  std::string line;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) line.append(buf, n);
  fclose(f);
  int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n) + 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), n);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return 255;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
