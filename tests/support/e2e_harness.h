// Runs the real tessera binary in a scratch directory with a frozen clock and
// captures everything it does: exit code, standard output, standard error and
// the files it leaves behind.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/spawn.h"
#include "support/test_support.h"

namespace tessera::testing {

// A fresh empty directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  // In the given directory instead of the system's temporary one.
  explicit ScratchDir(const std::string& base);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes bytes exactly as given (creating parent directories).
  void write(const std::string& name, const std::string& bytes) const;
  // Writes every file of the map: name -> bytes.
  void write_all(const std::map<std::string, std::string>& files) const;
  std::string read(const std::string& name) const;  // "" when absent
  bool exists(const std::string& name) const;
  // Names of the plain files directly in the directory, sorted.
  std::vector<std::string> files() const;
  // Every plain file directly in the directory with its bytes.
  std::map<std::string, std::string> snapshot() const;

 private:
  std::string path_;
};

// A directory in memory (tmpfs) for scratch directories where one is
// there, else the system's temporary directory: for tests that run the
// program hundreds of times and care about what a killed process leaves,
// not a power cut, so that flushes to the disk cost them nothing.
std::string memory_scratch_base();

struct RunResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

struct RunOptions {
  // The frozen local time, as faketime takes it; empty runs the real clock.
  std::string frozen_time = "2026-12-22 10:00:00";
  // Files that replace standard output or standard error (e.g. "/dev/full").
  std::string stdout_path;
  std::string stderr_path;
  // Both console streams into one file, as on one screen: everything lands
  // in RunResult::out, in the order it was written.
  bool one_screen = false;
  // Standard error on a pseudo-terminal, as on a screen (Linux build only):
  // RunResult::err holds what the terminal received, in raw mode (no line
  // end translation).
  bool stderr_terminal = false;
  // Environment variables for the run, e.g. {"LC_ALL", "C.UTF-8"}; an empty
  // value removes the variable.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Options for a run on the real clock: for runs where no time shows, which
// faketime would only slow.
RunOptions real_clock();

// Runs tessera with these arguments (not counting the program name) in dir.
RunResult run_tessera(const ScratchDir& dir, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// True when the suite runs the Windows build: the environment variable
// TESSERA_E2E_EXE names tessera.exe, which every run then starts under wine
// (WINEDEBUG=-all, a wine prefix in /tmp made on first use). Tests of one
// platform's own behaviour skip on the other.
bool testing_windows_binary();

// The system's text for opening a directory as a file: "Is a directory" on
// Linux, "Permission denied" on Windows (which refuses the open as DOS did).
std::string directory_open_error();

// Windows only: runs tessera.exe with this text after the program's name on
// its raw command line, exactly as typed into a command shell that leaves
// quotes and wildcards to the program (e.g. "\"*.frm\" /r").
RunResult run_tessera_raw(const ScratchDir& dir, const std::string& command_tail,
                          const RunOptions& options = {});

// Starts the Linux tessera in dir with these arguments and the real clock,
// standard input empty, standard output and error into the files named
// (/dev/null when empty), and returns at once.
pid_t start_tessera(const ScratchDir& dir, const std::vector<std::string>& args,
                    const std::string& out_path = "", const std::string& err_path = "");
// wait_for() and has_ended() (support/spawn.h) wait for it.
// Sleeps for us microseconds: for timing a kill or a second run against a
// started one.
void sleep_micros(double us);

// Path of the shared corpus of real formula files, or "" when it is absent.
std::string corpus_dir();

// The corpus's .frm and .par files copied flat into dir; returns the names
// given to them, in order. Base names that occur more than once get their
// folder's name in front; names beginning with "_" (which a run passes over)
// are left out.
std::vector<std::string> copy_corpus(const std::string& corpus, const ScratchDir& dir);

}  // namespace tessera::testing
