/*
 * Checks the table of form files: the fixed order of its names, the state of a new table, and the
 * two calls that mark a file as changed or ask whether it was. The first three tests work on the
 * names and on a table of their own. The later ones use the table inside a RunContext, over a
 * VirtualPlatform that keeps the error output as text. Indices matter throughout, because records
 * are reached by position as well as by name.
 */
#include "formfiles/form_file_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/virtual_platform.h"
#include "run/run_context.h"

namespace tessera {
namespace {

TEST(FormFileTable, NamesInTableOrder) {
  const auto& names = form_file_names();
  // 79 is 39 main files, 39 twins and the extra file.
  ASSERT_EQ(names.size(), 79u);
  const std::string stems[] = {"a",   "b",   "c",   "d",   "e",   "f",   "g",   "h",   "i",   "j",
                               "k",   "l",   "m",   "n",   "o",   "p",   "q",   "r",   "s",   "t",
                               "u",   "v",   "w",   "x",   "y",   "z",   "vk",  "vk0", "vk1", "vk2",
                               "vk3", "vk4", "vk5", "vk6", "vk7", "vk8", "vk9", "num", "chr"};
  ASSERT_EQ(std::size(stems), kMainFormFiles);
  // A twin stands exactly 39 places after its main file: _a.frm is 0 and _a_dup.frm is 39. That
  // puts _chr_dup.frm at 38 + 39 = 77 and leaves 78 for the extra file.
  for (std::size_t i = 0; i < kMainFormFiles; ++i) {
    EXPECT_EQ(names[i], "_" + stems[i] + ".frm") << i;
    EXPECT_EQ(names[i + kMainFormFiles], "_" + stems[i] + "_dup.frm") << i;
  }
  EXPECT_EQ(names[kExtraFormFile], "_extra.frm");
  EXPECT_EQ(names[25], "_z.frm");
  EXPECT_EQ(names[26], "_vk.frm");
  EXPECT_EQ(names[37], "_num.frm");
  EXPECT_EQ(names[77], "_chr_dup.frm");
  std::set<std::string_view> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), 79u);
  // The longest names, such as _vk0_dup.frm, have exactly 12 characters.
  for (auto n : names) EXPECT_LE(n.size(), 12u) << n;
}

TEST(FormFileTable, ANewTableHoldsEveryFormFileUncountedAndOnlyTheExtraFileChanged) {
  FormFileTable table;
  for (std::size_t i = 0; i < kFormFileCount; ++i) {
    EXPECT_EQ(table[i].name, form_file_names()[i]);
    EXPECT_EQ(table[i].changed, i == kExtraFormFile) << table[i].name;
    EXPECT_EQ(table[i].begin_count, 0);
    EXPECT_EQ(table[i].total_count, 0);
    // find() must undo the indexing, so a name leads back to its own record; -1 stands for no
    // record.
    EXPECT_EQ(table.find(table[i].name), static_cast<int>(i));
  }
  EXPECT_EQ(table.find(""), -1);
  EXPECT_EQ(table.find("_A.FRM"), -1);
}

TEST(FormFileTable, IsFormFile) {
  struct Case {
    std::string_view name;
    bool expected;
  };
  // The match is exact: letter case, a trailing blank, a leading path or a missing suffix each
  // make a name fail. _extra.frm has no twin, and the digit stems stop at _vk9.
  const Case cases[] = {
      {"_a.frm", true},
      {"_vk9_dup.frm", true},
      {"_extra.frm", true},
      {"_chr_dup.frm", true},
      {"_vk.frm", true},
      {"_num.frm", true},
      {"_A.FRM", false},
      {"_A.frm", false},
      {"_a", false},
      {"a.frm", false},
      {"", false},
      {"_a.frm ", false},
      {"./_a.frm", false},
      {"_mine.frm", false},
      {"_extra_dup.frm", false},
      {"_vk10.frm", false},
      {"orderfrm.tmp", false},
      {"_a_dup", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_form_file(c.name), c.expected) << c.name;
}

struct TableFixture : ::testing::Test {
  // The platform comes before the context, which is built on it: members are constructed in this
  // order and destroyed in reverse.
  VirtualPlatform platform;
  RunContext ctx{platform, {"tessera"}};
  std::string console_err() {
    // Text still held by the console would be missing from platform.err, so it is flushed before
    // the comparison.
    ctx.console.flush_all();
    return platform.err;
  }
};

TEST_F(TableFixture, NothingWrittenOnlyExtraIsChanged) {
  for (auto name : form_file_names())
    EXPECT_EQ(form_file_has_been_changed(ctx.diag, ctx.form_files, name),
              name == "_extra.frm" ? 1 : 0)
        << name;
  EXPECT_EQ(console_err(), "");
}

TEST_F(TableFixture, RecordChangeSetsFlagAndCounts) {
  record_change(ctx.diag, ctx.form_files, "_m.frm");
  record_change(ctx.diag, ctx.form_files, "_m.frm");
  record_change(ctx.diag, ctx.form_files, "_vk0_dup.frm");
  // m is the 13th letter, hence index 12. The stem vk0 has index 27, so its twin is record 27 + 39
  // = 66.
  const form_file& m = ctx.form_files[12];
  EXPECT_EQ(m.name, "_m.frm");
  EXPECT_TRUE(m.changed);
  EXPECT_EQ(m.total_count, 2);
  EXPECT_EQ(m.begin_count, 0);
  EXPECT_EQ(form_file_has_been_changed(ctx.diag, ctx.form_files, "_m.frm"), 1);
  EXPECT_EQ(form_file_has_been_changed(ctx.diag, ctx.form_files, "_vk0_dup.frm"), 1);
  EXPECT_EQ(ctx.form_files[27 + 39].total_count, 1);
  // The twin of _m.frm and every other record are untouched.
  EXPECT_EQ(form_file_has_been_changed(ctx.diag, ctx.form_files, "_m_dup.frm"), 0);
  EXPECT_EQ(ctx.form_files[12 + 39].total_count, 0);
  EXPECT_EQ(console_err(), "");
}

// A change raises only the total: from 5 and 5 the record goes to begin 5, total 6, so the
// difference is what this run added.
TEST_F(TableFixture, RecordChangeAddsToCountsFromTheSummary) {
  ctx.form_files[0].begin_count = 5;
  ctx.form_files[0].total_count = 5;
  record_change(ctx.diag, ctx.form_files, "_a.frm");
  EXPECT_EQ(ctx.form_files[0].begin_count, 5);
  EXPECT_EQ(ctx.form_files[0].total_count, 6);
}

// An unknown name yields one message a call and no ProgramExit; the query answers 0 and the
// recording call alters no record.
TEST_F(TableFixture, UnknownNamesGiveTheInternalCheckAndTheRunGoesOn) {
  EXPECT_EQ(form_file_has_been_changed(ctx.diag, ctx.form_files, "orderfrm.tmp"), 0);
  EXPECT_EQ(form_file_has_been_changed(ctx.diag, ctx.form_files, "_A.FRM"), 0);
  record_change(ctx.diag, ctx.form_files, "_mine.frm");
  record_change(ctx.diag, ctx.form_files, "");
  EXPECT_EQ(console_err(),
            "Program error - reached last line of form_file_has_been_changed()\n"
            "Program error - reached last line of form_file_has_been_changed()\n"
            "Program error - reached last line of record_change()\n"
            "Program error - reached last line of record_change()\n");
  FormFileTable fresh;
  for (std::size_t i = 0; i < kFormFileCount; ++i) {
    // Compared with a new table and not with false, because the extra file starts out as changed.
    EXPECT_EQ(ctx.form_files[i].changed, fresh[i].changed);
    EXPECT_EQ(ctx.form_files[i].total_count, 0);
  }
}

}  // namespace
}  // namespace tessera
