/*
 * Draws a gold case twice with the same arguments, once through run_gold_case and once in a
 * spawned program, then decodes both PNGs and counts the pixels whose colour index agrees. The
 * list form runs the single form for each case on parallel jobs, and the report functions turn the
 * resulting records into table lines and a closing summary. A non-zero exit code or a picture that
 * does not decode ends a comparison early with `compared` still false, and the case's line then
 * gives the exit codes and messages instead of a percentage.
 */
#include "gallery/build_comparison.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "support/files.h"
#include "support/png_read.h"
#include "support/spawn.h"

namespace tessera::golds {
namespace {

namespace fs = std::filesystem;

// What the other build drew: its exit code, its messages and its time.
void draw_with_other(const GoldCase& gold, const GoldPaths& paths, const OtherBuild& other,
                     int threads, BuildsOutcome& outcome, std::string& picture) {
  std::vector<std::string> argv = other.render;
  // `picture` comes in empty and is the path compare_builds opens afterwards, so it has to be
  // filled in by this call.
  const std::vector<std::string> args = render_arguments(gold, paths, threads, picture);
  argv.insert(argv.end(), args.begin(), args.end());
  const fs::path err = fs::path(paths.scratch) / "render.err";
  testing::SpawnOptions options;
  options.directory = paths.scratch;
  options.search_path = true;
  options.in_child = other.in_child;
  options.err = testing::StreamTarget::file(err.string());
  const auto start = std::chrono::steady_clock::now();
  outcome.other_exit_code = testing::wait_for(testing::spawn(argv, options));
  outcome.other_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.other_messages = testing::read_file(err);
}

std::string trimmed(double percent, long equal, long pixels) {
  // "100" is kept for pictures equal in every pixel. Anything less is rounded down, so 479999 of
  // 480000 (99.99979...) shows as 99.999 and not as 100.000.
  if (pixels > 0 && equal == pixels) return "100";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", std::floor(percent * 1000.0) / 1000.0);
  return buf;
}

}  // namespace

BuildsOutcome compare_builds(const GoldCase& gold, const GoldPaths& paths, const OtherBuild& other,
                             int threads) {
  BuildsOutcome outcome;
  GoldPaths here = paths, there = paths;
  // Each build gets its own folder, so neither drawing can overwrite the other's picture or
  // messages.
  here.scratch = (fs::path(paths.scratch) / "here").string();
  there.scratch = (fs::path(paths.scratch) / "other").string();
  fs::create_directories(here.scratch);
  fs::create_directories(there.scratch);
  outcome.here = run_gold_case(gold, here, threads);
  std::string picture;
  draw_with_other(gold, there, other, threads, outcome, picture);
  if (outcome.here.exit_code != 0 || outcome.other_exit_code != 0) return outcome;
  const auto mine =
      render::testing::decode_png(testing::read_file(fs::path(here.scratch) / (gold.id + ".png")));
  const auto theirs = render::testing::decode_png(testing::read_file(picture));
  if (!mine.ok || !theirs.ok) return outcome;
  outcome.compared = true;
  outcome.same_size = mine.width == theirs.width && mine.height == theirs.height;
  outcome.palette_equal = mine.palette == theirs.palette;
  outcome.pixels = static_cast<long>(mine.pixels.size());
  // The loop below indexes `theirs` by positions of `mine`, so it needs equal sizes. On this
  // return `equal` stays 0 while `pixels` is already set, which makes the percentage 0.
  if (!outcome.same_size) return outcome;
  for (std::size_t k = 0; k < mine.pixels.size(); ++k)
    if (mine.pixels[k] == theirs.pixels[k]) ++outcome.equal;
  return outcome;
}

std::vector<BuildsOutcome> compare_builds(const std::vector<GoldCase>& cases,
                                          const GoldPaths& paths, const OtherBuild& other, int jobs,
                                          int threads) {
  std::vector<BuildsOutcome> outcomes(cases.size());
  // The vector has its full length before the jobs start and each job writes only its own element,
  // so no lock is needed and the results keep the order of `cases`.
  in_parallel(cases.size(), jobs, [&](std::size_t k) {
    GoldPaths own = paths;
    own.scratch = case_scratch(paths, cases[k]);
    outcomes[k] = compare_builds(cases[k], own, other, threads);
  });
  return outcomes;
}

std::string builds_header() { return "case    equal %  palette  time s  other s\n"; }

std::string builds_line(const GoldCase& gold, const BuildsOutcome& o) {
  char buf[128];
  // The field widths 5, 8, 7, 6 and 7, two blanks apart, line up with the words of builds_header;
  // change both together.
  std::snprintf(buf, sizeof buf, "%-5s  %8s  %-7s  %6.2f  %7.2f", gold.id.c_str(),
                o.compared ? trimmed(o.percent_equal(), o.equal, o.pixels).c_str() : "-",
                !o.compared       ? "-"
                : o.palette_equal ? "equal"
                                  : "differs",
                o.here.seconds, o.other_seconds);
  std::string line = buf;
  if (!o.compared) {
    std::string why = "this build: exit code " + std::to_string(o.here.exit_code) + " " +
                      o.here.messages + "; other build: exit code " +
                      std::to_string(o.other_exit_code) + " " + o.other_messages;
    // Messages may span several lines; blanks in place of the newlines keep one row per case.
    for (char& ch : why)
      if (ch == '\n') ch = ' ';
    line += "  nothing compared: " + why;
  } else if (!o.same_size) {
    line += "  size differs";
  }
  return line + "\n";
}

std::string builds_summary(const std::vector<BuildsOutcome>& outcomes) {
  int at_bar = 0, whole = 0, palettes = 0, failed = 0;
  double here = 0, there = 0;
  for (const BuildsOutcome& o : outcomes) {
    // Times are added before the check below, so cases that could not be compared count in both
    // totals.
    here += o.here.seconds;
    there += o.other_seconds;
    if (!o.compared) {
      ++failed;
      continue;
    }
    if (o.palette_equal) ++palettes;
    if (o.same_size && o.percent_equal() >= kBarPercent) ++at_bar;
    if (o.same_size && o.equal == o.pixels) ++whole;
  }
  // An empty list divides by 1 and prints 0.0% instead of dividing zero by zero.
  const double n = outcomes.empty() ? 1.0 : static_cast<double>(outcomes.size());
  char buf[384];
  std::snprintf(buf, sizeof buf,
                "%zu cases: %d (%.1f%%) with >= 99.9%% of the pixels of this build, %d with every "
                "one; %d with the same palette, %d not compared; this build's time %.1f s, the "
                "other's %.1f s\n",
                outcomes.size(), at_bar, 100.0 * at_bar / n, whole, palettes, failed, here, there);
  return buf;
}

}  // namespace tessera::golds
