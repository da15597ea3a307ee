// tessera-golds: draws cases of the successor's own pictures with render and
// prints how far each agrees with the picture the successor saved.
//
//   tessera-golds [--golds DIR] [--corpus DIR] [--keep DIR] [--jobs N]
//                 [--threads N] [--differences N] [CASE...]
//
// With no CASE every case of the manifest is drawn. --keep leaves each
// case's folder (the picture render drew, the files it was given) in DIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gallery/gold_comparison.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera::golds;

int usage(const std::string& why) {
  std::fprintf(stderr,
               "tessera-golds: %s\n"
               "usage: tessera-golds [--golds DIR] [--corpus DIR] [--keep DIR] [--jobs N]\n"
               "  [--threads N] [--differences N] [CASE...]\n",
               why.c_str());
  return 2;
}

bool number(const std::string& text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || v < 0 || v > 4096) return false;
  out = static_cast<int>(v);
  return true;
}

int run(const std::vector<std::string>& args) {
  std::string golds = TESSERA_REFERENCE_DIR "/golds";
  std::string corpus = TESSERA_SOURCE_DIR "/../shared/corpus";
  std::string keep;
  int jobs = 0, threads = -1, differences = -1;
  std::vector<std::string> wanted;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a.rfind("--", 0) != 0) {
      wanted.push_back(a);
      continue;
    }
    if (k + 1 >= args.size()) return usage(a + " needs a value");
    const std::string& v = args[++k];
    if (a == "--golds") {
      golds = v;
    } else if (a == "--corpus") {
      corpus = v;
    } else if (a == "--keep") {
      keep = v;
    } else if (a == "--jobs" || a == "--threads" || a == "--differences") {
      int& target = a == "--jobs" ? jobs : a == "--threads" ? threads : differences;
      if (!number(v, target)) return usage(a + " " + v + ": needs a number from 0 to 4096");
    } else {
      return usage("unknown option " + a);
    }
  }
  std::vector<GoldCase> all;
  try {
    all = read_manifest(tessera::testing::read_file(fs::path(golds) / "manifest.jsonl"));
  } catch (const ManifestError& e) {
    std::fprintf(stderr, "tessera-golds: %s/manifest.jsonl: %s\n", golds.c_str(), e.what());
    return 1;
  }
  if (all.empty()) {
    std::fprintf(stderr, "tessera-golds: no cases in %s/manifest.jsonl\n", golds.c_str());
    return 1;
  }
  std::vector<GoldCase> cases;
  for (const std::string& w : wanted) {
    bool found = false;
    for (const GoldCase& c : all)
      if (c.id == w) {
        cases.push_back(c);
        found = true;
      }
    if (!found) return usage("no case " + w + " in the manifest");
  }
  if (wanted.empty()) cases = all;
  // One case at a time draws on every core; many at once draw one each.
  if (threads < 0) threads = cases.size() == 1 ? 0 : 1;
  if (differences < 0) differences = cases.size() == 1 ? 8 : 0;

  tessera::testing::TempDir temp;
  GoldPaths paths{golds, corpus, keep.empty() ? temp.path().string() : keep};
  std::vector<CaseOutcome> outcomes = run_gold_cases(cases, paths, jobs, threads);
  std::string text = outcome_header();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    text += outcome_line(cases[k], outcomes[k]);
    const auto& d = outcomes[k].comparison.first_differences;
    for (std::size_t n = 0; n < d.size() && static_cast<int>(n) < differences; ++n) {
      text += "    (" + std::to_string(d[n].x) + "," + std::to_string(d[n].y) + "): gold " +
              std::to_string(d[n].gold) + ", drawn " + std::to_string(d[n].drawn) + "\n";
    }
  }
  text += outcome_summary(cases, outcomes);
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
