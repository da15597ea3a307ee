// Speed of the entry scanner and the formula text reader on the shared
// corpus of real formula and parameter files (nothing runs without it). The
// files are held in memory on a virtual platform, so the figures are the
// scanner's own, not the disk's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/entry_scanner.h"
#include "formula/formula_text.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/text_stream.h"
#include "platform/virtual_platform.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Filled once by `load_corpus()` and then shared by all the benchmarks, which read the files
// through `platform` and report through `diag`.
struct Corpus {
  VirtualPlatform platform;
  // Members are built in declaration order: the console needs the platform, and the diagnostics
  // need both, so these three must keep their order.
  Console console{platform};
  Diagnostics diag{platform, console};
  struct FileInfo {
    std::string name;
    bool par_mode;
    std::int64_t size;
  };
  std::vector<FileInfo> files;
  std::int64_t bytes = 0;
  // Every entry: its file, start and the end of its closing brace.
  struct Entry {
    // An index into `files`, and equally into the `streams` vectors of the reading benchmarks,
    // which are opened in the same order.
    std::size_t file;
    std::int64_t start, end;
  };
  std::vector<Entry> entries;
  std::int64_t entry_bytes = 0;
};

Corpus& corpus() {
  // Built on the first call and never deleted, so no destructor runs for it at exit.
  static Corpus* c = new Corpus;
  return *c;
}

// Must run once, before any benchmark; a second call would add every file again. False means the
// directory is missing or holds no .frm or .par file.
bool load_corpus() {
  fs::path dir = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::is_directory(dir)) return false;
  Corpus& c = corpus();
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    // Lower case first, so that .FRM and .PAR files count too.
    std::string ext = to_lower(e.path().extension().string());
    if (ext == ".frm" || ext == ".par") paths.push_back(e.path());
  }
  // Directory order is unspecified; sorting gives each file the same number and the scan the same
  // order on every run.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // The number is the file's index in `files`: the third file is stored as "f2".
    std::string name = "f" + std::to_string(c.files.size());
    std::int64_t size = static_cast<std::int64_t>(s.str().size());
    c.platform.set_file(name, s.str());
    c.files.push_back({name, to_lower(p.extension().string()) == ".par", size});
    c.bytes += size;
  }
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    auto stream = TextStream::open(c.platform, c.files[i].name, OpenMode::read);
    entry_record rec;
    // After a find the stream stands just past the entry, so `tell()` gives its end: a start of
    // 100 and a position of 180 add 80 bytes.
    while (find_next_entry(c.diag, *stream, rec, nullptr, c.files[i].par_mode)) {
      c.entries.push_back({i, rec.start_pos, stream->tell()});
      c.entry_bytes += stream->tell() - rec.start_pos;
    }
  }
  return !c.files.empty();
}

void BM_FindNextEntry(benchmark::State& state) {
  Corpus& c = corpus();
  std::int64_t found = 0;
  for (auto _ : state) {
    for (const auto& f : c.files) {
      // Opened anew for every pass so that the scan starts at the top; the cost of opening is
      // therefore part of the time.
      auto stream = TextStream::open(c.platform, f.name, OpenMode::read);
      entry_record rec;
      while (find_next_entry(c.diag, *stream, rec, nullptr, f.par_mode)) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  // Whole files count here, including the text between entries, because the scanner passes over
  // all of it.
  state.SetBytesProcessed(state.iterations() * c.bytes);
  state.counters["files"] = static_cast<double>(c.files.size());
}

// The lookup's search for one name: every entry's body is passed over.
void BM_FindWantedName(benchmark::State& state) {
  Corpus& c = corpus();
  const ShortText* wanted = nullptr;
  ShortText none;
  // As long as no entry bears this name, the search runs to the end of every file and `found`
  // stays 0.
  none.assign("no such entry");
  wanted = &none;
  std::int64_t found = 0;
  for (auto _ : state) {
    for (const auto& f : c.files) {
      auto stream = TextStream::open(c.platform, f.name, OpenMode::read);
      entry_record rec;
      while (find_next_entry(c.diag, *stream, rec, wanted, false)) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(state.iterations() * c.bytes);
}

void BM_ReadAndNormalize(benchmark::State& state) {
  Corpus& c = corpus();
  // Opened before timing starts, so the loop measures reading and normalizing alone.
  std::vector<std::unique_ptr<TextStream>> streams;
  for (const auto& f : c.files)
    streams.push_back(TextStream::open(c.platform, f.name, OpenMode::read));
  std::string text;
  std::size_t out = 0;
  for (auto _ : state) {
    for (const auto& e : c.entries) {
      // Reads from a given position, so it does not matter where the previous read left the
      // stream.
      read_formula_text(c.diag, text, *streams[e.file], e.start);
      normalize_formula(text);
      out += text.size();
    }
  }
  benchmark::DoNotOptimize(out);
  // Counts the source bytes of the entries, not the length of the text after normalizing.
  state.SetBytesProcessed(state.iterations() * c.entry_bytes);
  state.counters["entries"] = static_cast<double>(c.entries.size());
}

// Comparing an entry with itself after a fresh read: the cheap exact match.
void BM_ReadTwiceAndCompare(benchmark::State& state) {
  Corpus& c = corpus();
  std::vector<std::unique_ptr<TextStream>> streams;
  for (const auto& f : c.files)
    streams.push_back(TextStream::open(c.platform, f.name, OpenMode::read));
  std::string a, b;
  int differ = 0;
  for (auto _ : state) {
    for (const auto& e : c.entries) {
      read_formula_text(c.diag, a, *streams[e.file], e.start);
      // The same stream is read again from the same start, so `a` and `b` come from identical
      // bytes.
      read_formula_text(c.diag, b, *streams[e.file], e.start);
      differ += formulas_differ(a, b);
    }
  }
  benchmark::DoNotOptimize(differ);
  // Twice the entry bytes, since each entry is read two times per pass.
  state.SetBytesProcessed(state.iterations() * 2 * c.entry_bytes);
}

}  // namespace
}  // namespace tessera

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The benchmarks are registered only after the corpus has loaded. Without it the program says so
  // and returns 0, so a missing corpus does not count as a failure.
  if (!tessera::load_corpus()) {
    std::printf("scanner_perftest: the shared corpus is absent; nothing to measure\n");
    return 0;
  }
  benchmark::RegisterBenchmark("FindNextEntry/corpus", tessera::BM_FindNextEntry);
  benchmark::RegisterBenchmark("FindWantedName/corpus", tessera::BM_FindWantedName);
  benchmark::RegisterBenchmark("ReadFormulaText+Normalize/corpus", tessera::BM_ReadAndNormalize);
  benchmark::RegisterBenchmark("ReadTwice+FormulasDiffer/corpus", tessera::BM_ReadTwiceAndCompare);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
