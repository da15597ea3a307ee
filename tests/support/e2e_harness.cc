/*
 * Starts the program under test as a child process in a scratch directory and hands its exit code
 * and output back to the tests. The two blocking entry points build an argument list for
 * run_command, which adds the frozen clock and repeats a failed wine start, while run_once does
 * one spawn, wait and read-back. Whether the runs use the Linux or the Windows build is settled on
 * first use by wine_setup and kept for the life of the process. start_tessera stands apart from
 * this path: it returns a process that the caller must wait for.
 */
#include "support/e2e_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/paths.h"
#include "support/terminal.h"
#include "support/wine.h"

namespace tessera::testing {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() : ScratchDir(fs::temp_directory_path().string()) {}

ScratchDir::ScratchDir(const std::string& base) {
  std::string tmpl = (fs::path(base) / "tessera-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so tmpl holds the real name afterwards. A
  // throw here leaves nothing to remove, as the directory was not made.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + base);
  path_ = tmpl;
}

std::string memory_scratch_base() {
  // Worked out on the first call and kept. Making a directory entry needs both write and search
  // permission, hence the two flags.
  static const std::string base = [] {
    const char* shm = "/dev/shm";
    return ::access(shm, W_OK | X_OK) == 0 ? std::string(shm) : fs::temp_directory_path().string();
  }();
  return base;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The overload with an error code keeps a failed removal from throwing out of the destructor,
  // which would end the test program.
  fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDir::write_all(const std::map<std::string, std::string>& files) const {
  for (const auto& [name, bytes] : files) write(name, bytes);
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream f(fs::path(path_) / name, std::ios::binary);
  // A stream that failed to open yields no characters, so a missing file and an empty one both
  // read as "". Use exists() to tell them apart.
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool ScratchDir::exists(const std::string& name) const {
  return fs::exists(fs::path(path_) / name);
}

std::vector<std::string> ScratchDir::files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> ScratchDir::snapshot() const {
  std::map<std::string, std::string> all;
  for (const auto& name : files()) all[name] = read(name);
  return all;
}

// Always the Linux binary, without faketime, retries or captured output, even when the suite tests
// the Windows build.
pid_t start_tessera(const ScratchDir& dir, const std::vector<std::string>& args,
                    const std::string& out_path, const std::string& err_path) {
  std::vector<std::string> argv{TESSERA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options;
  options.directory = dir.path();
  options.out = StreamTarget::file(out_path);
  options.err = StreamTarget::file(err_path);
  return spawn(std::move(argv), options);
}

// Splits the time into whole seconds and the nanoseconds left over, which nanosleep requires to be
// below one thousand million: 2500000 us gives 2 s and 500000000 ns. A signal can end the sleep
// early, since the remaining time is not slept.
void sleep_micros(double us) {
  struct timespec wait {
    static_cast<time_t>(us / 1e6),
        static_cast<long>(static_cast<long long>(us * 1000) % 1000000000LL)
  };
  ::nanosleep(&wait, nullptr);
}

RunOptions real_clock() {
  RunOptions o;
  o.frozen_time = "";
  return o;
}

namespace {
// The child writes through a descriptor that shares its offset with this one, so the offset stands
// after the output and must go back to 0 before reading. A read error ends the loop like the end
// of the file, keeping what was read so far.
std::string slurp_fd(int fd) {
  std::string s;
  char buf[65536];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

// The name is removed at once, so the file vanishes when the last descriptor closes, however the
// test ends. A file, unlike a pipe, cannot fill up and block the child while run_once waits for
// it.
int temp_fd() {
  char tmpl[] = "/tmp/tessera-out-XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(tmpl);
  return fd;
}
}  // namespace

namespace {

// The Windows build runs under wine (support/wine.h).
struct WindowsBuild {
  WineSetup wine;        // the wine command and its prefix
  std::string exe;       // tessera.exe
  std::string launcher;  // raw_launcher.exe (tests/wine/), beside tessera.exe
};

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable set to the empty string counts as unset.
  return v && *v ? std::string(v) : fallback;
}

// Null means the Linux build. The environment is read once, so later changes to it have no effect,
// and the object is deliberately kept until exit so that callers may hold the pointer.
const WindowsBuild* wine_setup() {
  static const WindowsBuild* setup = []() -> const WindowsBuild* {
    std::string exe = env_or("TESSERA_E2E_EXE", "");
    if (exe.empty()) return nullptr;
    auto* w = new WindowsBuild;
    w->wine = wine_setup_of_suite();
    // The child runs in the scratch directory, where a relative path would no longer lead to the
    // program.
    w->exe = fs::absolute(exe).string();
    w->launcher = env_or("TESSERA_E2E_LAUNCHER",
                         (fs::path(w->exe).parent_path() / "raw_launcher.exe").string());
    return w;
  }();
  return setup;
}

RunResult run_once(const ScratchDir& dir, std::vector<std::string> argv_s,
                   const RunOptions& options, const WindowsBuild* wine) {
  int out_fd = temp_fd();
  int err_fd = temp_fd();
  Terminal terminal;
  if (options.stderr_terminal) terminal = open_terminal();
  SpawnOptions spawn_options;
  spawn_options.directory = dir.path();
  spawn_options.search_path = true;
  spawn_options.environment = options.environment;
  if (wine) spawn_options.in_child = [wine] { enter_wine_environment(wine->wine); };
  // When a path replaces standard output, out_fd stays empty and RunResult::out comes back as "".
  spawn_options.out = options.stdout_path.empty() ? StreamTarget::descriptor(out_fd)
                                                  : StreamTarget::existing(options.stdout_path);
  spawn_options.err_to_out = options.one_screen;
  spawn_options.err = options.stderr_terminal       ? StreamTarget::descriptor(terminal.slave)
                      : options.stderr_path.empty() ? StreamTarget::descriptor(err_fd)
                                                    : StreamTarget::existing(options.stderr_path);
  const pid_t pid = spawn(std::move(argv_s), spawn_options);
  RunResult r;
  // The order matters: the parent's slave end must be closed first, or the master would not see
  // the end once the child exits. Draining comes before the wait because a terminal buffers
  // little, and a child with much to print would block.
  if (options.stderr_terminal) {
    ::close(terminal.slave);
    r.err = drain_terminal(terminal.master);
    ::close(terminal.master);
  }
  r.exit_code = wait_for(pid);
  r.out = slurp_fd(out_fd);
  if (!options.stderr_terminal) r.err = slurp_fd(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  return r;
}

// Why a run under wine is taken to have never reached the program, or ""
// when it did: wine reported that it could not start it (its own messages
// begin "wine: " or "wine client error"), or the run failed with no output
// at all, which tessera never does while its console streams work (so not
// when a test sends them somewhere on purpose, such as /dev/full). Nothing
// in the directory has changed then, and the run can be made again.
std::string wine_did_not_start(const RunResult& r, const RunOptions& options) {
  if (r.exit_code == 0) return "";
  if (wine_refused_to_start(r.out, r.err)) return "wine did not start the program";
  const bool streams_as_usual = options.stdout_path.empty() && options.stderr_path.empty();
  if (streams_as_usual && r.out.empty() && r.err.empty())
    return "the run ended with exit code " + std::to_string(r.exit_code) +
           " and no output at all (wine never ran the program)";
  return "";
}

RunResult run_command(const ScratchDir& dir, std::vector<std::string> argv_s,
                      const RunOptions& options) {
  const WindowsBuild* wine = wine_setup();
  // Done once, before the loop, so that a retry does not stack a second faketime. The command
  // becomes faketime -f "2026-12-22 10:00:00" followed by the program, or by wine and the program.
  if (!options.frozen_time.empty())
    argv_s.insert(argv_s.begin(), {"faketime", "-f", options.frozen_time});
  for (int attempt = 1;; ++attempt) {
    if (wine) prepare_wine(wine->wine);
    RunResult r = run_once(dir, argv_s, options, wine);
    const std::string why = wine ? wine_did_not_start(r, options) : "";
    // On Linux the reason is always empty, so there is one run. Under wine the third result is
    // returned whatever it is, leaving the test to judge it.
    if (why.empty() || attempt == 3) return r;
    std::fprintf(stderr, "[ harness ] %s, trying again (attempt %d of 3):\n%s\n%s\n", why.c_str(),
                 attempt + 1, r.out.c_str(), r.err.c_str());
  }
}

}  // namespace

bool testing_windows_binary() { return wine_setup() != nullptr; }

std::string directory_open_error() {
  return testing_windows_binary() ? "Permission denied" : "Is a directory";
}

RunResult run_tessera(const ScratchDir& dir, const std::vector<std::string>& args,
                      const RunOptions& options) {
  std::vector<std::string> argv_s;
  if (const WindowsBuild* wine = wine_setup())
    argv_s = {wine->wine.wine, wine->exe};
  else
    argv_s = {TESSERA_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  return run_command(dir, std::move(argv_s), options);
}

RunResult run_tessera_raw(const ScratchDir& dir, const std::string& command_tail,
                          const RunOptions& options) {
  const WindowsBuild* wine = wine_setup();
  if (!wine) throw std::logic_error("run_tessera_raw runs the Windows build only");
  // The command line travels in a file, so that no quoting of arguments alters it on the way to
  // the launcher. The file must outlast run_command, because each retry reads it again.
  char tmpl[] = "/tmp/tessera-cmdline-XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  std::string line = "\"" + windows_path(wine->exe) + "\" " + command_tail;
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("cannot write the command line");
  ::close(fd);
  RunResult r = run_command(dir, {wine->wine.wine, wine->launcher, windows_path(tmpl)}, options);
  ::unlink(tmpl);
  return r;
}

std::string corpus_dir() {
  fs::path p = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (fs::is_directory(p)) return fs::canonical(p).string();
  return "";
}

std::vector<std::string> copy_corpus(const std::string& corpus, const ScratchDir& dir) {
  std::vector<fs::path> sources;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    if (!e.is_regular_file()) continue;
    std::string ext = to_lower(e.path().extension().string());
    std::string base = e.path().filename().string();
    if ((ext == ".frm" || ext == ".par") && !base.starts_with('_')) sources.push_back(e.path());
  }
  std::sort(sources.begin(), sources.end());
  // Names are counted in lower case, since names differing only in case would collide on a file
  // system that ignores it. The count must be complete before any name is chosen: a/Foo.frm and
  // b/foo.frm become a-Foo.frm and b-foo.frm, so the first is prefixed too.
  std::map<std::string, int> uses;
  for (const auto& p : sources) ++uses[to_lower(p.filename().string())];
  std::vector<std::string> names;
  for (const auto& p : sources) {
    std::string name = p.filename().string();
    if (uses[to_lower(name)] > 1) name = p.parent_path().filename().string() + "-" + name;
    // Throws if the target already exists, so a remaining name clash stops the test instead of
    // silently losing a file.
    fs::copy_file(p, fs::path(dir.path()) / name);
    names.push_back(name);
  }
  return names;
}

}  // namespace tessera::testing
