/*
 * Checks the form file cache against answers written out by hand and against a second virtual
 * platform, where each entry is looked up by a full rescan and copied straight away. Both cache
 * tests use a hash that is the same for every text, so a right answer can come only from comparing
 * the texts. Entries go from InputPreparer to lookup() and, unless the same entry is already
 * stored, on to append(), which relies on the lookup() just before it. The last test drives
 * FormIndex alone, without files.
 */
#include "formfiles/form_file_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formfiles/entry_writer.h"

#include "formula/entry_lookup.h"
#include "platform/virtual_platform.h"
#include "run/input_preparation.h"
#include "run/run_context.h"

namespace tessera {
namespace {
using enum lookup_result;

std::uint64_t same_hash_for_all(std::string_view) { return 42; }

// Every formula text hashes alike here, so only the confirmation on the
// texts themselves keeps a different formula from being taken for the same.
TEST(FormFileCache, HashMatchesAreConfirmedOnTheTexts) {
  struct Case {
    const char* filed;
    lookup_result expected;
  };
  const Case cases[] = {
      {"alpha { z = 2 }\n", found_different},
      {"Alpha { Z=1 ; the same\n}\n", found_same},
      {"alpha (xaxis) { z = 1 }\n", found_different},
      {"alpha (X AXIS) { z = 3 }\n", found_same},
      {"beta { z = 1 }\n", not_found},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_a.frm", "\r\nalpha { z=1 }\r\n\r\nalpha(xaxis) { z=3 }\r\n");
    vp.set_file("in.frm", c.filed);
    RunContext ctx(vp, {"tessera"});
    FormFileCache cache(ctx.platform, ctx.diag, ctx.pending, same_hash_for_all);
    auto input = TextStream::open(vp, "in.frm", OpenMode::read);
    // The preparer must hash with the cache's own function, or the entry's hash could not be
    // compared with those of the stored entries.
    InputPreparer preparer(ctx.diag, *input, false, "in.frm", cache.hash());
    PreparedEntry entry;
    ASSERT_TRUE(preparer.next(entry, false));
    // Index 0 is _a.frm. The caller chooses the form file, not the entry's name, so beta can be
    // sought here and give not_found.
    EXPECT_EQ(cache.lookup(0, preparer.ready(entry)), c.expected) << c.filed;
    cache.close_all();
    EXPECT_EQ(vp.open_files, 1) << c.filed;  // the input only
  }
}

// With no room to keep texts, every match is confirmed by reading the stored
// entry from the file, also one filed in this batch and not yet handed on:
// the answers and the file are those of the straightforward design.
TEST(FormFileCache, WithoutRoomForTextsMatchesAreReadBack) {
  std::string input;
  const char* const bodies[] = {"z=1", "Z = 1 ; the same", "z=2", "k=1", "K = 1"};
  // Names repeat every 7 entries and bodies every 5, which makes 35 pairings. Entry 7, a0 { Z = 1
  // ; the same }, repeats entry 0, a0 { z=1 }, while that is still pending; entry 35 repeats it
  // after the batch has ended at 30.
  for (int i = 0; i < 60; ++i)
    input += "a" + std::to_string(i % 7) + " { " + bodies[(i * 3) % 5] + " }\n";
  const std::string old = "\r\na3 { z=2 }\r\n\r\na5 { k=1 }\r\n";
  VirtualPlatform vp, reference;
  for (VirtualPlatform* p : {&vp, &reference}) {
    p->set_file("_a.frm", old);
    p->set_file("in.frm", input);
  }
  RunContext ctx(vp, {"tessera"});
  RunContext ref_ctx(reference, {"tessera"});
  FormFileCache cache(ctx.platform, ctx.diag, ctx.pending, same_hash_for_all);
  cache.set_text_budget(0);
  auto in = TextStream::open(vp, "in.frm", OpenMode::read);
  auto ref_in = TextStream::open(reference, "in.frm", OpenMode::read);
  InputPreparer preparer(ctx.diag, *in, false, "in.frm", cache.hash());
  entry_record record;
  PreparedEntry entry;
  int n = 0;
  while (preparer.next(entry, false)) {
    ASSERT_TRUE(find_next_entry(ref_ctx.diag, *ref_in, record, nullptr, false));
    // Opened and closed again for each entry, so the next scan sees what was copied here.
    auto form = TextStream::open(reference, "_a.frm", OpenMode::append_read);
    const auto expected = lookup_entry(ref_ctx.diag, *form, *ref_in, record.name, record.paren_text,
                                       record.start_pos);
    if (expected != found_same)
      copy_entry(ref_ctx.diag, *form, *ref_in, record.start_pos, "in.frm");
    ASSERT_TRUE(form->close());
    const lookup_result found = cache.lookup(0, preparer.ready(entry));
    EXPECT_EQ(found, expected) << "entry " << n;
    if (found != found_same) cache.append(0, preparer.ready(entry));
    // Two input files' worth.
    if (++n == 30) cache.end_batch();
  }
  cache.end_batch();
  cache.close_all();
  EXPECT_EQ(vp.file("_a.frm"), reference.file("_a.frm"));
}

TEST(FormIndex, FindsEveryNameAndKeepsItsEntriesInAChain) {
  FormIndex index;
  std::map<std::string, std::vector<std::int32_t>> expected;
  // 7919 shares no factor with 2500, so every 2500 steps visit each name once: of the 2500 names,
  // 1000 get three entries and 1500 get two, never next to each other.
  for (int i = 0; i < 6000; ++i) {
    FormIndex::StoredEntry e;
    // The insertion number, read back below to check the order of each chain.
    e.start_pos = i;
    e.name.assign("n" + std::to_string((i * 7919) % 2500));
    expected[std::string(e.name.view())].push_back(i);
    index.add(e);
  }
  ASSERT_EQ(index.size(), 6000u);
  for (const auto& [name, positions] : expected) {
    ShortText t;
    t.assign(name);
    std::vector<std::int32_t> chain;
    for (std::int32_t i = index.last_of(t, FormIndex::name_hash(t)); i >= 0;
         i = index.entry(i).next)
      chain.push_back(static_cast<std::int32_t>(index.entry(i).start_pos));
    EXPECT_EQ(chain, std::vector<std::int32_t>(positions.rbegin(), positions.rend())) << name;
  }
  ShortText absent;
  absent.assign("n2500");
  EXPECT_EQ(index.last_of(absent, FormIndex::name_hash(absent)), -1);
}

}  // namespace
}  // namespace tessera
