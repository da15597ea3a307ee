#include "support/e2e_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tessera::testing {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "tessera-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream f(fs::path(path_) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool ScratchDir::exists(const std::string& name) const {
  return fs::exists(fs::path(path_) / name);
}

std::vector<std::string> ScratchDir::files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> ScratchDir::snapshot() const {
  std::map<std::string, std::string> all;
  for (const auto& name : files()) all[name] = read(name);
  return all;
}

namespace {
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

int temp_fd() {
  char tmpl[] = "/tmp/tessera-out-XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(tmpl);
  return fd;
}
}  // namespace

RunResult run_tessera(const ScratchDir& dir, const std::vector<std::string>& args,
                      const RunOptions& options) {
  int out_fd = temp_fd();
  int err_fd = temp_fd();
  std::vector<std::string> argv_s;
  if (!options.frozen_time.empty()) {
    argv_s = {"faketime", "-f", options.frozen_time};
  }
  argv_s.push_back(TESSERA_BINARY);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    int o = options.stdout_path.empty() ? out_fd : ::open(options.stdout_path.c_str(), O_WRONLY);
    int e = options.stderr_path.empty() ? err_fd : ::open(options.stderr_path.c_str(), O_WRONLY);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp_fd(out_fd);
  r.err = slurp_fd(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  return r;
}

std::string corpus_dir() {
  fs::path p = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (fs::is_directory(p)) return fs::canonical(p).string();
  return "";
}

std::string crlf(const std::string& text) {
  std::string r;
  r.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') r.push_back('\r');
    r.push_back(c);
  }
  return r;
}

}  // namespace tessera::testing
