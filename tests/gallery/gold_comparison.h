// Draws the cases of the successor's own pictures with render and compares
// them pixel for pixel (colour index) and palette entry for palette entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gallery/gif_reader.h"
#include "gallery/gold_manifest.h"
#include "render/palette.h"

namespace tessera::golds {

struct PixelDifference {
  int x = 0, y = 0;
  int gold = 0, drawn = 0;  // colour indexes
};

struct Comparison {
  long pixels = 0;  // of the gold picture
  long equal = 0;   // same colour index at the same place
  bool same_size = false;
  // Every palette entry that the gold picture uses holds the same colour.
  bool palette_equal = false;
  int palette_entries_differing = 0;
  std::vector<PixelDifference> first_differences;  // in row order, a few
  double percent_equal() const { return pixels == 0 ? 0.0 : 100.0 * equal / pixels; }
};

// `pixels` is width x height colour indexes drawn with `palette`. Where the
// sizes differ, only the area both cover can be equal.
Comparison compare_with_gold(const GifPicture& gold, int width, int height,
                             const std::vector<std::uint8_t>& pixels,
                             const std::vector<render::Rgb>& palette, int differences_kept = 8);

struct GoldPaths {
  std::string golds;    // the folder of manifest.jsonl and the GIFs
  std::string corpus;   // the shared corpus the cases name files of
  std::string scratch;  // an empty folder for the case's files and picture
  // Options given to render after the case's own, to try what they change.
  std::vector<std::string> extra_options;
};

struct CaseOutcome {
  int exit_code = -1;     // render's
  std::string messages;   // what render wrote on standard error
  std::string not_drawn;  // the keys render reports as not drawn
  bool compared = false;  // render drew a picture and the gold was read
  Comparison comparison;
  double seconds = 0;  // render's time
};

// The arguments render is given for the case (those after "render"), with
// the files it needs laid out in `paths.scratch`; `out` is set to the
// picture's path.
std::vector<std::string> render_arguments(const GoldCase& gold, const GoldPaths& paths, int threads,
                                          std::string& out);

// Draws the case as the successor was given it: a parameter set from its
// file (with formula_file standing under the name the set asks for when the
// formula was substituted), a plain formula from its one-entry set, at the
// case's size, and compares the picture with the gold GIF. `threads` as
// render's --threads (0: every core).
CaseOutcome run_gold_case(const GoldCase& gold, const GoldPaths& paths, int threads);

// Runs work(0) ... work(count - 1), `jobs` at a time (0: one per core).
void in_parallel(std::size_t count, int jobs, const std::function<void(std::size_t)>& work);
// The case's own folder below `paths.scratch`, named for its id (made).
std::string case_scratch(const GoldPaths& paths, const GoldCase& gold);

// Every case drawn and compared, `jobs` cases at a time (0: one per core),
// each in a folder of its own named for its id below `paths.scratch`.
std::vector<CaseOutcome> run_gold_cases(const std::vector<GoldCase>& cases, const GoldPaths& paths,
                                        int jobs, int threads);

// The table: one line per case (id, % equal pixels, palette equal, single
// colour, the keys, what was not drawn or why nothing was drawn).
std::string outcome_header();
std::string outcome_line(const GoldCase& gold, const CaseOutcome& outcome);

// The closing lines: how many cases reach the bar, 99% and 99.9%.
std::string outcome_summary(const std::vector<GoldCase>& cases,
                            const std::vector<CaseOutcome>& outcomes);

// Whether a case reaches the bar: at least 99.9% equal pixels and the same
// palette.
bool meets_bar(const CaseOutcome& outcome);
inline constexpr double kBarPercent = 99.9;

}  // namespace tessera::golds
