// Scans every formula and parameter file of the shared corpus of real files
// (skipped when the corpus is absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/entry_scanner.h"
#include "formula/formula_test_support.h"
#include "formula/formula_text.h"
#include "platform/paths.h"
#include "support/e2e_harness.h"
#include "support/files.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using formula_test::Workbench;

struct CorpusFile {
  std::string path;
  bool par_mode;
};

std::vector<CorpusFile> corpus_files() {
  std::vector<CorpusFile> files;
  const std::string dir = testing::corpus_dir();
  if (dir.empty()) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = fold_lower(c);
    if (ext == ".frm" || ext == ".par") files.push_back({e.path().string(), ext == ".par"});
  }
  std::sort(files.begin(), files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
  return files;
}

// One found entry and where the scanner left the stream after it.
struct Scanned {
  entry_record record;
  std::int64_t after;
};

TEST(CorpusScan, EveryEntryRereadsFromItsStart) {
  const std::vector<CorpusFile> files = corpus_files();
  if (files.empty())
    GTEST_SKIP() << "the shared corpus (../shared/corpus beside the checkout) is absent";
  std::size_t total_entries = 0;
  for (const CorpusFile& f : files) {
    SCOPED_TRACE(f.path);
    Workbench bench;
    const std::string bytes = testing::read_file(f.path);
    TextStream& scan = bench.open("scan", bytes);
    TextStream& again = bench.open("again", bytes);
    std::vector<Scanned> entries;
    try {
      entry_record rec;
      while (find_next_entry(bench.diag, scan, rec, nullptr, f.par_mode)) {
        ASSERT_FALSE(rec.name.empty());
        if (!entries.empty()) {
          ASSERT_GE(rec.start_pos, entries.back().after);
        }
        entries.push_back({rec, scan.tell()});
      }
      total_entries += entries.size();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const entry_record& want = entries[i].record;
        // The text at start_pos is the entry itself. A frm: entry's text
        // starts after its prefix, so it reads as an ordinary formula entry.
        ASSERT_TRUE(again.seek(want.start_pos));
        entry_record found;
        ASSERT_EQ(find_next_entry(bench.diag, again, found, nullptr, false), 1) << i;
        EXPECT_EQ(found.name, want.name) << i;
        EXPECT_EQ(found.paren_text, want.paren_text) << i;
        EXPECT_EQ(found.start_pos, want.start_pos) << i;
        EXPECT_EQ(again.tell(), entries[i].after) << want.name.view();

        // The formula text reader ends where the scanner did, so the next
        // scan finds the next entry.
        std::string text, copy;
        read_formula_text(bench.diag, text, again, want.start_pos);
        EXPECT_EQ(again.tell(), entries[i].after) << want.name.view();
        EXPECT_LE(text.size(), kFormulaTextLimit);
        entry_record next;
        int more = find_next_entry(bench.diag, again, next, nullptr, f.par_mode);
        ASSERT_EQ(more, i + 1 < entries.size() ? 1 : 0) << want.name.view();
        if (more) {
          EXPECT_EQ(next.name, entries[i + 1].record.name) << i;
          EXPECT_EQ(next.start_pos, entries[i + 1].record.start_pos) << i;
        }
        copy = text;
        EXPECT_EQ(formulas_differ(text, copy), 0);
        normalize_formula(text);
        copy = text;
        normalize_formula(copy);
        EXPECT_EQ(copy, text) << "normalising twice changes " << want.name.view();
      }
    } catch (const ProgramExit& e) {
      ADD_FAILURE() << "ended with " << e.code << ": " << bench.err();
    }
    EXPECT_EQ(bench.err(), "");
  }
  EXPECT_GT(total_entries, 0u);
  RecordProperty("entries", static_cast<int>(total_entries));
}

}  // namespace
}  // namespace tessera
