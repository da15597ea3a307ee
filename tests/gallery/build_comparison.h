// This build's pictures of the gold cases against another build's (the
// Windows build, run under wine): each case drawn by both with the same
// arguments and files, and the two pictures compared colour index by
// colour index and entry by entry of their palettes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gallery/gold_comparison.h"

namespace tessera::golds {

struct OtherBuild {
  // The words before render's arguments, e.g. {"wine", "tessera-gallery.exe",
  // "render"}; the first is looked up on PATH.
  std::vector<std::string> render;
  // Run in the other build's process before it starts (its environment).
  std::function<void()> in_child;
};

struct BuildsOutcome {
  CaseOutcome here;  // this build's drawing, compared with the gold
  int other_exit_code = -1;
  std::string other_messages;  // what the other build wrote on standard error
  double other_seconds = 0;
  bool compared = false;  // both drew a picture that could be read back
  bool same_size = false;
  bool palette_equal = false;  // all 256 entries
  long pixels = 0, equal = 0;
  double percent_equal() const { return pixels == 0 ? 0.0 : 100.0 * equal / pixels; }
};

// The case drawn by this build (in process) and by the other, each in a
// folder of its own below `paths.scratch`.
BuildsOutcome compare_builds(const GoldCase& gold, const GoldPaths& paths, const OtherBuild& other,
                             int threads);
// Every case so, `jobs` at a time (0: one per core).
std::vector<BuildsOutcome> compare_builds(const std::vector<GoldCase>& cases,
                                          const GoldPaths& paths, const OtherBuild& other, int jobs,
                                          int threads);

// One line per case (id, % of the other build's pixels equal to this
// build's, palette, this build's time and the other's) and the closing
// lines (how many reach 99.9% and 100%).
std::string builds_header();
std::string builds_line(const GoldCase& gold, const BuildsOutcome& outcome);
std::string builds_summary(const std::vector<BuildsOutcome>& outcomes);

}  // namespace tessera::golds
