/*
 * Checks the grouping on hand-made entries, with small numbers standing as picture and text
 * digests, so no formula is compiled or drawn. Each test fills a deque, runs the grouping and
 * reads back both the returned index lists and the status left in the entries.
 */
#include "site/same_groups.h"

#include <gtest/gtest.h>

namespace tessera::site {
namespace {

SiteEntry drawn(std::uint64_t picture, std::uint64_t text, bool blank = false) {
  SiteEntry e;
  e.compiled = true;
  e.picture = Digest{picture, 0};
  e.text = Digest{text, 0};
  e.blank = blank;
  return e;
}

TEST(SameGroupsTest, StatusIsErrorElseBlankElseSameElseOk) {
  std::deque<SiteEntry> es;
  es.push_back(drawn(1, 10));  // 0: same as 3
  SiteEntry broken;
  broken.errors.push_back({
      3,
      4,
      language::ErrorCode::should_be_argument,
  });
  es.push_back(broken);              // 1: error
  es.push_back(drawn(2, 20, true));  // 2: blank
  es.push_back(drawn(1, 11));        // 3: same as 0
  es.push_back(drawn(5, 50));        // 4: ok
  // Picture 1 with a third text would join entries 0 and 3; its error list is empty, so the
  // failure alone has to keep it out.
  SiteEntry failed = drawn(1, 12);
  failed.failure = "could not be drawn: no memory";
  es.push_back(failed);  // 5: error, never same
  std::vector<Group> groups = group_same_pictures(es);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], (Group{0, 3}));
  std::vector<EntryStatus> st;
  for (const SiteEntry& e : es) st.push_back(e.status);
  EXPECT_EQ(st, (std::vector<EntryStatus>{EntryStatus::same, EntryStatus::error, EntryStatus::blank,
                                          EntryStatus::same, EntryStatus::ok, EntryStatus::error}));
  EXPECT_EQ(es[0].group, 0u);
  EXPECT_EQ(es[4].group, kNoGroup);
}

// Equal pictures with different texts would form a group, so only the blank check, made before the
// map is filled, keeps these two apart.
TEST(SameGroupsTest, BlankPicturesAreNeverTheSame) {
  std::deque<SiteEntry> es{drawn(7, 1, true), drawn(7, 2, true)};
  EXPECT_TRUE(group_same_pictures(es).empty());
  EXPECT_EQ(es[0].status, EntryStatus::blank);
}

TEST(SameGroupsTest, AGroupNeedsTextsThatDiffer) {
  // The same text twice (one entry given in two files) is no finding; a
  // third text joins them all into one group.
  std::deque<SiteEntry> es{drawn(7, 1), drawn(7, 1)};
  EXPECT_TRUE(group_same_pictures(es).empty());
  EXPECT_EQ(es[1].status, EntryStatus::ok);
  // The same deque is grouped again, which shows that old statuses are overwritten: entry 1 goes
  // from ok to same, although its text equals that of entry 0, because entry 2 differs.
  es.push_back(drawn(7, 2));
  es.push_back(drawn(8, 3));
  es.push_back(drawn(8, 4));
  std::vector<Group> groups = group_same_pictures(es);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (Group{0, 1, 2}));
  EXPECT_EQ(groups[1], (Group{3, 4}));
  EXPECT_EQ(status_name(es[1].status), "same");
}

}  // namespace
}  // namespace tessera::site
