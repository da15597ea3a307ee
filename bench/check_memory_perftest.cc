// Peak memory of `tessera-gallery check` over one large formula file: the
// real program is run on generated files and the child's peak resident set
// is read from the system. The files: ordinary entries (names, ;SOURCE:
// tags, one entry in twenty with an error) of 10, 50 and 100 MB; 100 MB of
// the smallest entries there are ("e1{z}"), where a record per entry
// weighs most; 100 MB of entries of 1 MB each. The check is to take a small
// multiple of its largest entry plus a record per entry, whatever the
// file's size. TESSERA_GALLERY names another build of the program to
// measure instead (an older one, say).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

enum Shape { ordinary, smallest, one_megabyte };

// Writes entries until the file holds `megabytes` MB; returns the count.
long write_file(const fs::path& path, long megabytes, Shape shape) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const long target = megabytes << 20;
  long written = 0, entries = 0;
  const std::size_t comment_bytes = shape == one_megabyte ? 1 << 20 : 0;
  const std::string comment = "  ; " + std::string(comment_bytes, '-') + "\n";
  std::string e;
  while (written < target) {
    if (shape == smallest) {
      // Built with append: GCC 12 warns falsely about literal + string here.
      e.assign("e").append(std::to_string(entries)).append("{z}\n");
      out << e;
      written += long(e.size());
      ++entries;
      continue;
    }
    e = "Entry" + std::to_string(entries) + " (XAXIS) {\n";
    if (comment_bytes > 0) e += comment;
    if (entries % 20 == 7)
      e += "  z = pixel:\n  z = z* + " + std::to_string(entries % 97) + "\n  |z| < 4\n";
    else
      e += "  z = pixel, c = (0." + std::to_string(entries % 89) +
           ", 0.5):\n  z = z*z + c\n  |z| <= 4\n";
    e += "  ;SOURCE: gathered" + std::to_string(entries % 13) + ".frm\n}\n\n";
    out << e;
    written += long(e.size());
    ++entries;
  }
  return entries;
}

std::string gallery() {
  const char* other = std::getenv("TESSERA_GALLERY");
  return other && *other ? other : TESSERA_GALLERY_BINARY;
}

// Runs `check FILE` with its report thrown away: the child's peak resident
// set in bytes, and its exit code.
long peak_of_check(const fs::path& file, int& code) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    const std::string program = gallery();
    ::execl(program.c_str(), program.c_str(), "check", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return usage.ru_maxrss * 1024L;
}

void CheckPeakMemory(benchmark::State& state) {
  const long megabytes = state.range(0);
  const Shape shape = Shape(state.range(1));
  const fs::path file = fs::temp_directory_path() / ("tessera-check-" + std::to_string(megabytes) +
                                                     "-" + std::to_string(int(shape)) + ".frm");
  const long entries = write_file(file, megabytes, shape);
  const long bytes = long(fs::file_size(file));
  long peak = 0;
  int code = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    peak = peak_of_check(file, code);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  fs::remove(file);
  // One ordinary entry in twenty has an error; the smallest have none.
  if (code != (shape == smallest ? 0 : 1)) state.SkipWithError("check did not run to its end");
  state.counters["file_MB"] = double(bytes) / (1 << 20);
  state.counters["entries"] = double(entries);
  state.counters["peak_MB"] = double(peak) / (1 << 20);
  state.counters["peak_per_file_byte"] = double(peak) / double(bytes);
  state.counters["peak_per_entry_B"] = double(peak) / double(entries);
}

BENCHMARK(CheckPeakMemory)
    ->Args({10, ordinary})
    ->Args({50, ordinary})
    ->Args({100, ordinary})
    ->Args({100, smallest})
    ->Args({100, one_megabyte})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
