// Starting a program as a child process, for the tests that run the real
// binaries: where it runs, its environment and where its standard streams
// go. Header only, so that every test program can use it whatever it links.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessera::testing {

// Where one standard stream of a started program goes: an open descriptor,
// or a file opened by name ("" is /dev/null). An output file is created and
// emptied unless `as_is`, which opens it for writing as it stands (for
// devices such as /dev/full).
struct StreamTarget {
  int fd = -1;
  std::string path;
  bool as_is = false;

  static StreamTarget descriptor(int fd) { return {fd, "", false}; }
  static StreamTarget file(std::string path) { return {-1, std::move(path), false}; }
  static StreamTarget existing(std::string path) { return {-1, std::move(path), true}; }
};

struct SpawnOptions {
  // The working directory of the program; "" keeps the current one.
  std::string directory;
  // argv[0] looked up on PATH rather than taken as a path.
  bool search_path = false;
  // Variables set for the program; an empty value removes the variable.
  std::vector<std::pair<std::string, std::string>> environment;
  // Standard input is read from `in` (a path; "" is /dev/null).
  std::string in;
  StreamTarget out, err;
  // Standard error into the same place as standard output.
  bool err_to_out = false;
  // Runs in the child before anything else, e.g. to prepare its
  // environment.
  std::function<void()> in_child;
  // The program is nobody's child: started from a child that ends at once,
  // so that it outlives the test without becoming a zombie. spawn() returns
  // 0 for it.
  bool detach = false;
};

namespace spawn_detail {

inline int open_output(const StreamTarget& t) {
  if (t.fd >= 0) return t.fd;
  const std::string path = t.path.empty() ? "/dev/null" : t.path;
  return t.as_is ? ::open(path.c_str(), O_WRONLY)
                 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// In the child: everything spawn() promises, then the program. Never
// returns; 126 when the directory cannot be entered, 127 when the program
// cannot be started.
[[noreturn]] inline void become(std::vector<char*>& argv, const SpawnOptions& options) {
  if (options.in_child) options.in_child();
  for (const auto& [name, value] : options.environment) {
    if (value.empty())
      ::unsetenv(name.c_str());
    else
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
  const int in = ::open(options.in.empty() ? "/dev/null" : options.in.c_str(), O_RDONLY);
  const int out = open_output(options.out);
  const int err = options.err_to_out ? out : open_output(options.err);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  for (int fd : {in, out})
    if (fd > 2) ::close(fd);
  if (err > 2 && err != out) ::close(err);
  if (options.search_path)
    ::execvp(argv[0], argv.data());
  else
    ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace spawn_detail

// Starts argv[0] with these arguments and returns its process id at once
// (0 for a detached program); throws when no process can be made.
inline pid_t spawn(std::vector<std::string> argv_s, const SpawnOptions& options = {}) {
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (options.detach && ::fork() != 0) ::_exit(0);
    spawn_detail::become(argv, options);
  }
  if (!options.detach) return pid;
  ::waitpid(pid, nullptr, 0);
  return 0;
}

// The exit code of a status from waitpid, or -1 when a signal ended the
// process.
inline int exit_code_from(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Waits for a started process: its exit code, or -1 when a signal ended it.
inline int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return exit_code_from(status);
}

// Whether a started process has ended, without waiting; once it has, its
// exit code (-1 for a signal) is stored in code and the process is gone.
inline bool has_ended(pid_t pid, int& code) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return false;
  code = exit_code_from(status);
  return true;
}

}  // namespace tessera::testing
