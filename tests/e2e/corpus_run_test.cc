// Every formula and parameter file of the shared corpus through one run and
// then through a second one: the second run adds nothing, and every entry of
// the inputs is in the form files with the same formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formfiles/form_file_routing.h"
#include "formfiles/form_file_table.h"
#include "formula/entry_lookup.h"
#include "formula/entry_scanner.h"
#include "platform/paths.h"
#include "platform/posix_platform.h"
#include "run/run_context.h"
#include "support/e2e_harness.h"

namespace tessera::testing {
namespace {
using enum lookup_result;
namespace fs = std::filesystem;

struct Summary {
  long files = -1, original = -1, dups = -1, skipped = -1, total = -1;
};

Summary parse_summary(const std::string& out) {
  Summary s;
  s.files = number_after(out, "files analyzed = ");
  s.original = number_after(out, "Original entries added ");
  s.dups = number_after(out, "Duplicate entries added ");
  s.skipped = number_after(out, "Entries skipped ");
  s.total = number_after(out, "Total entries looked at ");
  return s;
}

TEST(CorpusRun, SecondRunAddsNothingAndEveryEntryIsFiled) {
  const std::string corpus = corpus_dir();
  if (corpus.empty())
    GTEST_SKIP() << "the shared corpus (../shared/corpus beside the checkout) is absent";
  ScratchDir dir;
  std::vector<std::string> inputs = copy_corpus(corpus, dir);
  ASSERT_FALSE(inputs.empty());

  RunResult first = run_tessera(dir, inputs);
  ASSERT_EQ(first.exit_code, 0) << first.err.substr(first.err.size() > 500 ? first.err.size() - 500
                                                                           : 0);
  Summary s1 = parse_summary(first.out);
  EXPECT_EQ(s1.files, static_cast<long>(inputs.size()));
  EXPECT_EQ(s1.original + s1.dups + s1.skipped, s1.total);
  EXPECT_GT(s1.original, 0);
  const auto after_first = dir.snapshot();

  RunResult second = run_tessera(dir, inputs);
  ASSERT_EQ(second.exit_code, 0);
  Summary s2 = parse_summary(second.out);
  EXPECT_EQ(s2.files, s1.files);
  EXPECT_EQ(s2.original, 0);
  EXPECT_EQ(s2.dups, 0);
  EXPECT_EQ(s2.skipped, s1.total);
  EXPECT_EQ(s2.total, s1.total);
  // Nothing was written, so nothing was rewritten either.
  EXPECT_EQ(dir.snapshot(), after_first);

  // In process: every entry the scanner finds in an input is in its form
  // file or in that file's twin with the same name, paren text and formula.
  PosixPlatform platform;
  RunContext ctx(platform, {"tessera"});
  const std::string root = dir.path() + "/";
  long entries = 0;
  std::vector<std::string> missing;
  for (const std::string& name : inputs) {
    auto input = TextStream::open(platform, root + name, OpenMode::read);
    ASSERT_TRUE(input) << name;
    const bool par_mode = to_lower(name).ends_with(".par");
    entry_record entry;
    while (find_next_entry(ctx.diag, *input, entry, nullptr, par_mode)) {
      ++entries;
      const std::string target = form_file_for_entry(entry.name.view());
      lookup_result found = not_found;
      for (const std::string& form : {target, twin_name(target)}) {
        auto stream = TextStream::open(platform, root + form, OpenMode::read);
        if (!stream) continue;
        found =
            lookup_entry(ctx.diag, *stream, *input, entry.name, entry.paren_text, entry.start_pos);
        if (found == found_same) break;
      }
      // Both lookups leave the input right after this entry's closing brace.
      if (found != found_same)
        missing.push_back(name + ": " + std::string(entry.name.view()) + "(" +
                          std::string(entry.paren_text.view()) + ")");
    }
  }
  EXPECT_EQ(entries, s1.total);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << missing.front();

  // The form files hold exactly the entries that were added.
  long filed = 0;
  for (const auto& [name, bytes] : after_first) {
    if (!is_form_file(name)) continue;
    auto stream = TextStream::open(platform, root + name, OpenMode::read);
    ASSERT_TRUE(stream) << name;
    entry_record entry;
    while (find_next_entry(ctx.diag, *stream, entry, nullptr, false)) ++filed;
  }
  EXPECT_EQ(filed, s1.original + s1.dups);
  ctx.console.flush_all();
}

}  // namespace
}  // namespace tessera::testing
