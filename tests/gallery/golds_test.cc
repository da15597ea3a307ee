// Every picture the successor drew of the shared corpus, drawn by render and
// compared pixel for pixel and palette entry for palette entry.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "gallery/gold_comparison.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tessera::golds {
namespace {

namespace fs = std::filesystem;

// The cases that do not reach the bar yet: the share of pixels each draws
// equal today (a floor, so that they cannot get worse unnoticed) and why it
// falls short. A mend that lifts a case to the bar makes the test ask for
// its row to go.
struct Shortfall {
  const char* id;
  double at_least;  // % equal pixels
  const char* cause;
};
// Every case reaches the bar today; a row reads {"s000", 97.5, "the cause"}.
constexpr std::array<Shortfall, 0> kKnownShortfalls{};

const Shortfall* shortfall_of(const std::string& id) {
  for (const Shortfall& s : kKnownShortfalls)
    if (id == s.id) return &s;
  return nullptr;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSERA_GOLDS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TESSERA_GOLDS_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// Under the sanitizers only the quick cases are drawn (by the successor's
// time), to keep CI's run short; the others are drawn by the plain build.
constexpr double kSanitizedUpToSeconds = 2.0;

TEST(GoldPictures, EveryCaseAsTheSuccessorDrewItButForItsKnownShortfall) {
  const fs::path golds = fs::path(TESSERA_REFERENCE_DIR) / "golds";
  const fs::path corpus = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::exists(golds / "manifest.jsonl") || !fs::is_directory(corpus))
    GTEST_SKIP()
        << "the gold pictures or the shared corpus (../shared beside the checkout) are absent";
  const std::vector<GoldCase> all = read_manifest(testing::read_file(golds / "manifest.jsonl"));
  ASSERT_FALSE(all.empty());
  std::map<std::string, int> ids;
  for (const GoldCase& c : all) ++ids[c.id];
  for (const Shortfall& s : kKnownShortfalls)
    EXPECT_EQ(ids[s.id], 1) << s.id << ": a shortfall for a case the manifest does not hold once";

  std::vector<GoldCase> cases;
  for (const GoldCase& c : all)
    if (!kSanitized || c.id_seconds <= kSanitizedUpToSeconds) cases.push_back(c);

  testing::TempDir scratch;
  GoldPaths paths;
  paths.golds = golds.string();
  paths.corpus = corpus.string();
  paths.scratch = scratch.path().string();
  const std::vector<CaseOutcome> outcomes = run_gold_cases(cases, paths, 0, 1);
  std::string table = outcome_header();
  for (std::size_t k = 0; k < cases.size(); ++k) table += outcome_line(cases[k], outcomes[k]);
  std::cout << table << outcome_summary(cases, outcomes);

  for (std::size_t k = 0; k < cases.size(); ++k) {
    const GoldCase& c = cases[k];
    const CaseOutcome& o = outcomes[k];
    if (!o.compared) {
      ADD_FAILURE() << c.id << ": nothing compared: " << o.messages;
      continue;
    }
    EXPECT_TRUE(o.comparison.same_size) << c.id;
    EXPECT_TRUE(o.comparison.palette_equal)
        << c.id << ": " << o.comparison.palette_entries_differing << " palette entries differ";
    const double percent = o.comparison.percent_equal();
    if (const Shortfall* s = shortfall_of(c.id)) {
      EXPECT_GE(percent, s->at_least) << c.id << " (" << s->cause << ") has got worse";
      EXPECT_LT(percent, kBarPercent)
          << c.id << " now reaches the bar: delete its row from the known shortfalls";
    } else {
      EXPECT_GE(percent, kBarPercent) << c.id << ": " << outcome_line(c, o);
    }
  }
}

}  // namespace
}  // namespace tessera::golds
