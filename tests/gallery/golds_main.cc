// tessera-golds: draws cases of the successor's own pictures with render and
// prints how far each agrees with the picture the successor saved.
//
//   tessera-golds [--golds DIR] [--corpus DIR] [--keep DIR] [--jobs N]
//                 [--threads N] [--differences N] [--windows EXE]
//                 [CASE...] [-- RENDER-OPTION...]
//
// With no CASE every case of the manifest is drawn. --windows EXE draws
// each case with the Windows build's tessera-gallery.exe too, under wine,
// and compares its picture with this build's instead of the gold. Options after "--" are
// given to render after the case's own (to see what a key changes). --keep leaves each
// case's folder (the picture render drew, the files it was given) in DIR,
// with the gold as ID-gold.png and ID-diff.png: white where they differ.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gallery/build_comparison.h"
#include "gallery/gold_comparison.h"
#include "render/png_writer.h"
#include "support/files.h"
#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera::golds;

int usage(const std::string& why) {
  std::fprintf(
      stderr,
      "tessera-golds: %s\n"
      "usage: tessera-golds [--golds DIR] [--corpus DIR] [--keep DIR] [--jobs N]\n"
      "  [--threads N] [--differences N] [--windows EXE] [CASE...] [-- RENDER-OPTION...]\n",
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

// The gold beside the picture render drew, and where the two differ.
void keep_gold_pictures(const GoldCase& c, const std::string& golds, const fs::path& folder) {
  const GifPicture gold = read_gif(tessera::testing::read_file(fs::path(golds) / c.gif));
  tessera::render::Palette palette{};
  std::copy_n(gold.palette.begin(), std::min<std::size_t>(gold.palette.size(), 256),
              palette.begin());
  tessera::testing::write_file(
      folder / (c.id + "-gold.png"),
      tessera::render::encode_png(gold.width, gold.height, gold.pixels.data(), palette, {}));
  const auto drawn =
      tessera::render::testing::decode_png(tessera::testing::read_file(folder / (c.id + ".png")));
  std::vector<std::uint8_t> diff(gold.pixels.size(), 0);
  for (int y = 0; y < gold.height; ++y)
    for (int x = 0; x < gold.width; ++x) {
      const bool inside = x < drawn.width && y < drawn.height;
      if (!inside || drawn.pixels[static_cast<std::size_t>(y) * drawn.width + x] != gold.at(x, y))
        diff[static_cast<std::size_t>(y) * gold.width + x] = 15;
    }
  tessera::testing::write_file(folder / (c.id + "-diff.png"),
                               tessera::render::encode_png(gold.width, gold.height, diff.data(),
                                                           tessera::render::default_palette(), {}));
}

// Each case drawn by this build and by the Windows build under wine.
int compare_with_windows(const std::vector<GoldCase>& cases, const GoldPaths& paths,
                         const std::string& exe, int jobs, int threads) {
  const tessera::testing::WineSetup& wine = tessera::testing::wine_setup_of_suite();
  tessera::testing::prepare_wine(wine);
  OtherBuild other{{wine.wine, fs::absolute(exe).string(), "render"},
                   [&wine] { tessera::testing::enter_wine_environment(wine); }};
  const std::vector<BuildsOutcome> outcomes = compare_builds(cases, paths, other, jobs, threads);
  std::string text = builds_header();
  for (std::size_t k = 0; k < cases.size(); ++k) text += builds_line(cases[k], outcomes[k]);
  std::fputs((text + builds_summary(outcomes)).c_str(), stdout);
  return 0;
}

int run(const std::vector<std::string>& args) {
  std::string golds = TESSERA_REFERENCE_DIR "/golds";
  std::string corpus = TESSERA_SOURCE_DIR "/../shared/corpus";
  std::string keep, windows;
  int jobs = 0, threads = -1, differences = -1;
  std::vector<std::string> wanted, extra;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--") {
      extra.assign(args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    }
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
    } else if (a == "--windows") {
      windows = v;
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
  GoldPaths paths;
  paths.golds = golds;
  paths.corpus = corpus;
  paths.scratch = keep.empty() ? temp.path().string() : keep;
  paths.extra_options = extra;
  if (!windows.empty()) return compare_with_windows(cases, paths, windows, jobs, threads);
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
  if (!keep.empty()) {
    for (std::size_t k = 0; k < cases.size(); ++k)
      if (outcomes[k].compared) keep_gold_pictures(cases[k], golds, fs::path(keep) / cases[k].id);
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
