/*
 * Checks the cache text in both directions, the test for the mark, and the hex form of digests.
 * Most cases build a map or text with cache_contents or cache_line and read it back through
 * parse_cache, so writer and reader are held to each other, while the first also pins the exact
 * bytes.
 */
#include "site/site_cache.h"

#include <gtest/gtest.h>

namespace tessera::site {
namespace {

Digest d(std::uint64_t hi, std::uint64_t lo) { return Digest{hi, lo}; }

TEST(SiteCacheTest, LinesRoundTripAndTheMarkComesFirst) {
  CacheMap m;
  m[d(1, 2)] = {d(3, 4), false};
  // Added second but sorted first, since its high half is 0, so the expected text shows the key
  // order.
  m[d(0, 9)] = {d(5, 6), true};
  std::string s = cache_contents(m, {d(1, 2), d(0, 9)});
  EXPECT_EQ(s,
            "tessera-gallery site cache 1\n"
            "00000000000000000000000000000009 00000000000000050000000000000006 1\n"
            "00000000000000010000000000000002 00000000000000030000000000000004 0\n");
  EXPECT_TRUE(is_cache_file(s));
  CacheMap back = parse_cache(s);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[d(1, 2)].picture, d(3, 4));
  EXPECT_FALSE(back[d(1, 2)].blank);
  EXPECT_TRUE(back[d(0, 9)].blank);
}

TEST(SiteCacheTest, OnlyKeysStillInUseAreKept) {
  CacheMap m;
  m[d(1, 1)] = {d(2, 2), false};
  m[d(7, 7)] = {d(8, 8), false};
  CacheMap back = parse_cache(cache_contents(m, {d(7, 7)}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back.count(d(7, 7)));
}

TEST(SiteCacheTest, ALineCutShortOrMalformedIsPassedOverAndLaterLinesWin) {
  // The record with an X has the right length and spaces, so the hex check has to reject it. The
  // last record keeps 40 of its 68 characters and has no line end.
  std::string s = std::string(kCacheMark) + "\n" + cache_line(d(1, 1), {d(2, 2), false}) +
                  "not a record\n" +
                  "0000000000000001000000000000000X 00000000000000020000000000000002 0\n" +
                  cache_line(d(1, 1), {d(3, 3), true}) +
                  cache_line(d(4, 4), {d(5, 5), false}).substr(0, 40);  // cut short
  CacheMap m = parse_cache(s);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[d(1, 1)].picture, d(3, 3));
  EXPECT_TRUE(m[d(1, 1)].blank);
}

TEST(SiteCacheTest, TheMarkIsTheWholeFirstLine) {
  EXPECT_TRUE(is_cache_file("tessera-gallery site cache 1\n"));
  EXPECT_FALSE(is_cache_file("tessera-gallery site cache 1"));
  // The mark is a prefix of this line; the test for a line feed right after it makes the
  // difference.
  EXPECT_FALSE(is_cache_file("tessera-gallery site cache 10\n"));
  EXPECT_FALSE(is_cache_file("<html>\n"));
  EXPECT_FALSE(is_cache_file(""));
}

TEST(DigestTest, HexRoundTripsAndRejectsOtherText) {
  Digest x = Hasher().text("Mandel").finish();
  Digest y;
  ASSERT_TRUE(Digest::from_hex(x.hex(), y));
  EXPECT_EQ(x, y);
  EXPECT_FALSE(Digest::from_hex("abc", y));
  EXPECT_FALSE(Digest::from_hex(std::string(32, 'G'), y));
  // Both sides feed the bytes "abc", split differently, so the digest must depend on where each
  // text ends.
  EXPECT_NE(Hasher().text("a").text("bc").finish(), Hasher().text("ab").text("c").finish());
}

}  // namespace
}  // namespace tessera::site
