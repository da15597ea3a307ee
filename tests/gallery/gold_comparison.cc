/*
 * Turns a gold case into render's arguments, runs render in this process, reads back the PNG it
 * wrote and counts how far indexes and palette agree with the gold GIF. run_gold_cases spreads the
 * cases over threads that coordinate through the counter in in_parallel; each case has its own
 * scratch folder and its own slot in the results. A failed render or an unreadable picture becomes
 * text in the outcome with compared left false, and outcome_line and outcome_summary turn the
 * outcomes into the report.
 */
#include "gallery/gold_comparison.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "gallery/command.h"
#include "gallery/language_engine.h"
#include "gallery/render_command.h"
#include "platform/posix_platform.h"
#include "render/formula_search.h"
#include "render/par_file.h"
#include "support/files.h"
#include "support/png_read.h"

namespace tessera::golds {

namespace {

namespace fs = std::filesystem;

// The real system, with render's console kept for the report.
class CapturingPlatform : public PosixPlatform {
 public:
  // The streams are kept apart because run_gold_case puts only err into the outcome's messages.
  bool console_write(ConsoleStream stream, const char* buf, std::size_t n) override {
    (stream == ConsoleStream::err ? err : out).append(buf, n);
    return true;
  }
  // What is written goes here, not to a terminal: render shows no progress.
  bool console_is_terminal(ConsoleStream) override { return false; }
  std::string out, err;
};

// The formulafile= of a parameter set, "" when it names none.
std::string formula_file_named(const std::string& par_bytes, const std::string& entry) {
  auto body = render::find_par_entry(par_bytes, entry);
  if (!body) return "";
  std::string named;
  // No break on a match: if the key is repeated, the last value wins.
  for (const auto& [key, value] : render::parse_keys(*body))
    if (key == "formulafile") named = value;
  return named;
}

std::string trimmed_percent(const Comparison& c) {
  if (c.pixels > 0 && c.equal == c.pixels) return "100";
  // Truncated, so that a picture short of every pixel never shows as 100.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", std::floor(c.percent_equal() * 1000.0) / 1000.0);
  return buf;
}

}  // namespace

// Walks the gold picture, so the total stays gold.width * gold.height and a smaller drawing loses
// percentage for what it does not cover. The drawn vector must hold at least width * height
// indexes.
Comparison compare_with_gold(const GifPicture& gold, int width, int height,
                             const std::vector<std::uint8_t>& pixels,
                             const std::vector<render::Rgb>& palette, int differences_kept) {
  Comparison c;
  c.pixels = static_cast<long>(gold.width) * gold.height;
  c.same_size = gold.width == width && gold.height == height;
  std::vector<bool> used(256, false);
  for (int y = 0; y < gold.height; ++y) {
    for (int x = 0; x < gold.width; ++x) {
      const int g = gold.at(x, y);
      // Marked before the size test, so a colour used only outside the shared area still has its
      // palette entry compared.
      used[g] = true;
      if (x >= width || y >= height) continue;
      // Drawn rows are width long, not gold.width: in a drawing 4 wide, gold pixel (0, 1) meets
      // pixels[4].
      const int d = pixels[static_cast<std::size_t>(y) * width + x];
      if (g == d) {
        ++c.equal;
      } else if (static_cast<int>(c.first_differences.size()) < differences_kept) {
        c.first_differences.push_back({x, y, g, d});
      }
    }
  }
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (!used[k]) continue;
    // An entry that either palette is too short to hold counts as differing, which also keeps both
    // lookups below in range.
    const bool in_both = k < gold.palette.size() && k < palette.size();
    if (!in_both || gold.palette[k] != palette[k]) ++c.palette_entries_differing;
  }
  c.palette_equal = c.palette_entries_differing == 0;
  return c;
}

// Writes files as well as building the list, so it must run before render, in a scratch folder no
// other running case uses.
std::vector<std::string> render_arguments(const GoldCase& gold, const GoldPaths& paths, int threads,
                                          std::string& out) {
  const fs::path scratch(paths.scratch);
  const fs::path corpus(paths.corpus);
  std::string par;
  std::vector<std::string> folders;
  if (gold.par_text) {
    par = (scratch / (gold.entry + ".par")).string();
    testing::write_file(par, *gold.par_text);
    folders.push_back((corpus / gold.formula_file).parent_path().string());
  } else {
    par = (corpus / gold.par).string();
    if (gold.formula_substituted) {
      // The file the successor was given, under the name the set asks for.
      std::string named =
          render::base_name(formula_file_named(testing::read_file(par), gold.entry));
      // A set that names no formula file gets the copy under its corpus name. With
      // formulafile=missing.frm, a substituted tiny.frm is written as missing.frm.
      if (named.empty()) named = render::base_name(gold.formula_file);
      testing::write_file(scratch / named, testing::read_file(corpus / gold.formula_file));
      folders.push_back(scratch.string());
    }
  }
  out = (scratch / (gold.id + ".png")).string();
  std::vector<std::string> args{
      par, gold.entry, "--out",
      out, "--size",   std::to_string(gold.width) + "x" + std::to_string(gold.height)};
  if (threads > 0) {
    args.push_back("--threads");
    args.push_back(std::to_string(threads));
  }
  for (const std::string& f : folders) {
    args.push_back("--formulas");
    args.push_back(f);
  }
  args.insert(args.end(), paths.extra_options.begin(), paths.extra_options.end());
  return args;
}

// Each return before the comparison leaves compared false. exit_code alone does not tell: render
// can succeed and the gold GIF still be unreadable.
CaseOutcome run_gold_case(const GoldCase& gold, const GoldPaths& paths, int threads) {
  std::string out;
  const std::vector<std::string> args = render_arguments(gold, paths, threads, out);

  CaseOutcome outcome;
  CapturingPlatform platform;
  const auto start = std::chrono::steady_clock::now();
  try {
    gallery::LanguageEngine engine(platform);
    outcome.exit_code = gallery::render_command(args, platform, engine);
  } catch (const gallery::UsageError& e) {  // a render option given after "--"
    outcome.exit_code = gallery::kRenderUsage;
    platform.err += std::string(gallery::kProgram) + ": " + e.what() + "\n";
  }
  // Taken before the PNG and GIF are read, so it covers building the engine and rendering, and a
  // run ended by UsageError too.
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.messages = platform.err;
  if (outcome.exit_code != gallery::kRenderOk) return outcome;

  const render::testing::DecodedPng drawn = render::testing::decode_png(testing::read_file(out));
  if (!drawn.ok) {
    outcome.messages += "the picture written cannot be read back\n";
    return outcome;
  }
  // Set before the gold is opened, so it is kept when a GifError follows.
  if (auto it = drawn.text.find("Not supported"); it != drawn.text.end())
    outcome.not_drawn = it->second;
  try {
    const GifPicture picture = read_gif(testing::read_file(fs::path(paths.golds) / gold.gif));
    outcome.comparison =
        compare_with_gold(picture, drawn.width, drawn.height, drawn.pixels, drawn.palette);
    outcome.compared = true;
  } catch (const GifError& e) {
    outcome.messages += gold.gif + ": " + e.what() + "\n";
  }
  return outcome;
}

// The shared counter gives out each index once, so a slow item holds up no other worker. The
// caller works too: 8 jobs for 3 items become 3, two new threads and this one. An exception must
// not leave work, since one escaping a thread ends the program.
void in_parallel(std::size_t count, int jobs, const std::function<void(std::size_t)>& work) {
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
  if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  jobs = std::min<int>(jobs, static_cast<int>(std::max<std::size_t>(1, count)));
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t k = next++; k < count; k = next++) work(k);
  };
  std::vector<std::thread> workers;
  for (int j = 1; j < jobs; ++j) workers.emplace_back(worker);
  worker();
  // The threads use next, count and work by reference, so they must end before this returns.
  for (auto& w : workers) w.join();
}

// An existing folder is accepted with its files, so cases running at the same time need different
// ids.
std::string case_scratch(const GoldPaths& paths, const GoldCase& gold) {
  const fs::path folder = fs::path(paths.scratch) / gold.id;
  fs::create_directories(folder);
  return folder.string();
}

std::vector<CaseOutcome> run_gold_cases(const std::vector<GoldCase>& cases, const GoldPaths& paths,
                                        int jobs, int threads) {
  // Sized up front: a worker assigns only its own element and the vector never grows, so no lock
  // is needed and outcomes[k] belongs to cases[k] in whatever order they finish.
  std::vector<CaseOutcome> outcomes(cases.size());
  in_parallel(cases.size(), jobs, [&](std::size_t k) {
    GoldPaths own = paths;
    own.scratch = case_scratch(paths, cases[k]);
    outcomes[k] = run_gold_case(cases[k], own, threads);
  });
  return outcomes;
}

// Both vectors go by the same index, so cases must be at least as long as outcomes. Cases not
// compared stay in the total: 2 of 8 at the bar is 25.0% even if 3 were not compared. The time is
// a sum over cases and can exceed the time elapsed.
std::string outcome_summary(const std::vector<GoldCase>& cases,
                            const std::vector<CaseOutcome>& outcomes) {
  int bar = 0, at_99 = 0, at_999 = 0, palettes = 0, single = 0, failed = 0;
  double seconds = 0;
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const CaseOutcome& o = outcomes[k];
    seconds += o.seconds;
    if (cases[k].single_colour) ++single;
    if (!o.compared) {
      ++failed;
      continue;
    }
    if (meets_bar(o)) ++bar;
    if (o.comparison.percent_equal() >= 99.0) ++at_99;
    if (o.comparison.percent_equal() >= kBarPercent) ++at_999;
    if (o.comparison.palette_equal) ++palettes;
  }
  const double n = outcomes.empty() ? 1.0 : static_cast<double>(outcomes.size());
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "%zu cases (%d a single colour): %d (%.1f%%) at >= 99.9%% equal pixels with the "
                "same palette; %d at >= 99.9%%, %d at >= 99%%, %d with the same palette, %d not "
                "compared; render's time %.1f s\n",
                outcomes.size(), single, bar, 100.0 * bar / n, at_999, at_99, palettes, failed,
                seconds);
  return buf;
}

// Of the 480000 pixels of an 800x600 picture 480 may differ, while one in a 24x18 picture already
// gives 99.768% and fails. A larger drawing that contains the whole gold fails by its size.
bool meets_bar(const CaseOutcome& o) {
  return o.compared && o.comparison.same_size && o.comparison.palette_equal &&
         o.comparison.percent_equal() >= kBarPercent;
}

std::string outcome_header() {
  return "case   equal %  palette  single   time s  keys; not drawn\n";
}

std::string outcome_line(const GoldCase& gold, const CaseOutcome& o) {
  std::string keys;
  for (const std::string& k : gold.keys) keys += (keys.empty() ? "" : ",") + k;
  if (keys.empty()) keys = "-";
  char buf[96];
  // The string from trimmed_percent is a temporary that lives until this call ends, so its c_str()
  // stays valid. Keys and messages, whose length is open, are appended outside the fixed buffer.
  std::snprintf(buf, sizeof buf, "%-5s  %8s  %-7s  %-6s  %7.2f  ", gold.id.c_str(),
                o.compared ? trimmed_percent(o.comparison).c_str() : "-",
                !o.compared                  ? "-"
                : o.comparison.palette_equal ? "equal"
                                             : "differs",
                gold.single_colour ? "single" : "", o.seconds);
  std::string line = buf + keys;
  if (!o.not_drawn.empty()) line += "; not drawn: " + o.not_drawn;
  if (!o.compared) {
    // Messages may span lines; inner newlines become spaces so that the case stays one line of the
    // table.
    std::string why = o.messages;
    while (!why.empty() && why.back() == '\n') why.pop_back();
    for (char& ch : why)
      if (ch == '\n') ch = ' ';
    line += "; nothing compared: " + why;
  } else if (!o.comparison.same_size) {
    line += "; size differs";
  }
  return line + "\n";
}

}  // namespace tessera::golds
