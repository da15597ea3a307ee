/*
 * Checks the pages by looking for exact pieces of HTML in the returned strings, so a change in the
 * order of attributes or in spacing shows up here. PagesTest holds a small site of three entries
 * in two files for the tests of single pages; the large group and the threaded index build their
 * own data. A SiteView refers to the vectors it is given, so a test can change them and see the
 * change in the next page it builds.
 */
#include "site/site_pages.h"

#include <gtest/gtest.h>

namespace tessera::site {
namespace {

TEST(SitePagesTest, HtmlTextEscapesAndReadsHighBytesAsLatin1) {
  EXPECT_EQ(html_text("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(html_text("Caf\xe9"), "Caf\xc3\xa9");
  // The length is given because the text holds a NUL, at which a string made from the bare literal
  // would end.
  EXPECT_EQ(html_text(std::string("x\x1ay\0z", 5)), "x\xef\xbf\xbdy\xef\xbf\xbdz");
  EXPECT_EQ(html_text("tab\tline\r\n"), "tab\tline\r\n");
}

class PagesTest : public ::testing::Test {
 protected:
  // Entries 0 and 2 draw one picture from two files, and entry 1 has two errors. The tests use
  // these positions as indices, so the order matters.
  PagesTest() {
    inputs_ = {{"coll/_m.frm", "_m.frm", FileRole::main},
               {"coll/_m_dup.frm", "_m_dup.frm", FileRole::twin}};
    SiteEntry ok;
    ok.name = "Mandel<1>";
    ok.line = 3;
    // Tags keep the path as it was typed.
    ok.sources = {"classic.frm", "c:\\fractint\\frm\\old.frm"};
    ok.compiled = true;
    // Written as 32 hex digits, this is the 00000000000000010000000000000002 of the picture paths
    // expected below.
    ok.key = Digest{1, 2};
    ok.status = EntryStatus::same;
    ok.group = 0;
    SiteEntry bad;
    bad.name = "Broken";
    bad.line = 10;
    bad.errors = {{12, 9, language::ErrorCode::should_be_argument},
                  {13, 5, language::ErrorCode::need_more_close_parens}};
    bad.status = EntryStatus::error;
    // Copied once the fields above are set, so the twin has the same key, group, status and line;
    // only its file, name and sources differ.
    SiteEntry twin = ok;
    twin.file = 1;
    twin.name = "Mandel";
    twin.sources.clear();
    entries_ = {ok, bad, twin};
    groups_ = {{0, 2}};
  }
  // The two view pointers stay null, as for a site without parameter files; the cards then carry
  // data-views="0".
  SiteView view() { return SiteView{inputs_, entries_, groups_, PictureSizes{}}; }

  std::vector<InputFile> inputs_;
  std::deque<SiteEntry> entries_;
  std::vector<Group> groups_;
};

TEST_F(PagesTest, EachCardIsOneElementWithItsData) {
  std::string index = index_page(view());
  // The whole card as one string, to fix the order of its parts too. The 200 by 150 are the
  // default PictureSizes, and the second tag is whole in data-sources and title but shortened in
  // the visible text.
  const std::string card =
      "<a class=\"card same\" href=\"" + entry_page_path(inputs_[0], entries_[0]) +
      "\" data-name=\"Mandel&lt;1&gt;\" data-form-file=\"_m.frm\" data-status=\"same\" "
      "data-sources=\"classic.frm c:\\fractint\\frm\\old.frm\" data-views=\"0\"><img "
      "class=\"pic\" src=\"thumbs/"
      "00000000000000010000000000000002.png\" loading=\"lazy\" width=\"200\" height=\"150\" "
      "alt=\"\"><span class=\"name\">Mandel&lt;1&gt;</span><span class=\"file\">_m.frm</span>"
      "<span class=\"src\" title=\"classic.frm, c:\\fractint\\frm\\old.frm\">classic.frm, "
      "old.frm</span><span class=\"view defaults\">defaults</span>"
      "<span class=\"st\">same</span></a>\n";
  EXPECT_NE(index.find(card), std::string::npos) << index;
  // The error card shows its first message instead of a picture; the twin
  // is marked.
  EXPECT_NE(index.find("data-status=\"error\" data-sources=\"\" data-views=\"0\"><span class=\"pic "
                       "msg\">line 12: "
                       "Should be an Argument</span>"),
            std::string::npos);
  EXPECT_NE(index.find("<a class=\"card same twin\""), std::string::npos);
  EXPECT_NE(index.find("<span class=\"file\">_m_dup.frm <i>twin</i></span>"), std::string::npos);
  // The two entries of the group count as "the same picture" and not as ok, so ok is 0.
  EXPECT_NE(index.find("3 entries in 2 files: 0 ok, 1 with errors, 0 blank, 2 the same picture "
                       "as another (1 group)"),
            std::string::npos);
  EXPECT_NE(index.find("<option value=\"_m_dup.frm\">_m_dup.frm (1)</option>"), std::string::npos);
  EXPECT_NE(index.find("<script src=\"site.js\"></script>"), std::string::npos);
  EXPECT_EQ(index.find("<script>"), std::string::npos);  // no script per card or inline
}

TEST_F(PagesTest, AnEntryPageMarksEachErrorUnderItsLine) {
  std::string text = "Broken {\n  z = pixel:\n  z = z* + 1\n\t(z\n}";
  std::string page = entry_page(view(), 1, text);
  EXPECT_NE(page.find("<span class=\"line bad\"><span class=\"ln\">12</span>  z = z* + 1</span>"
                      "<span class=\"mark\"><span class=\"ln\"></span>        ^ Should be an "
                      "Argument</span>"),
            std::string::npos)
      << page;
  // A tab keeps the caret under its column.
  EXPECT_NE(page.find("<span class=\"mark\"><span class=\"ln\"></span>\t   ^ Need more ')'</span>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<li>line 12, column 9: Should be an Argument</li>"), std::string::npos);
  EXPECT_NE(page.find("No source tag."), std::string::npos);
  // The list of errors takes the picture's place, so the page has no image at all.
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST_F(PagesTest, AnEntryPageShowsItsPictureSourcesAndTheSamePictures) {
  std::string page = entry_page(view(), 0, "Mandel<1> { z = z*z + pixel }");
  EXPECT_NE(
      page.find("<img class=\"pic large\" src=\"../large/00000000000000010000000000000002.png\" "
                "width=\"400\" height=\"300\""),
      std::string::npos)
      << page;
  // The entry's own page shows each tag whole, unlike the card.
  EXPECT_NE(page.find("<li>classic.frm</li>\n<li>c:\\fractint\\frm\\old.frm</li>"),
            std::string::npos);
  // Entry 0 shares its group with entry 2 alone, so this is the item expected in its list.
  EXPECT_NE(page.find("<li><a href=\"../" + entry_page_path(inputs_[1], entries_[2]) +
                      "\">Mandel</a> _m_dup.frm, line 3</li>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"../site.css\">"), std::string::npos);
}

// The dash of a title is the program's own UTF-8; only the name taken from
// the file is read as Latin-1 and escaped.
TEST_F(PagesTest, TitlesAreEncodedOnce) {
  entries_[0].name = "Caf\xe9<1>";
  // An empty text gives the note that the text is gone, but the title is made before that and does
  // not depend on it.
  EXPECT_NE(entry_page(view(), 0, "")
                .find("<title>Caf\xc3\xa9&lt;1&gt; \xe2\x80\x94 formula gallery</title>"),
            std::string::npos);
  // The loop adds 25 copies of the twin, one more than kSameListedInPlace, which is the smallest
  // group that has a page. Each index is taken just after its copy is added.
  groups_ = {{}};
  for (std::uint32_t i = 0; i <= kSameListedInPlace; ++i) {
    entries_.push_back(entries_[2]);
    groups_[0].push_back(std::uint32_t(entries_.size() - 1));
  }
  EXPECT_NE(
      group_page(view(), 0).find("<title>The same picture \xe2\x80\x94 formula gallery</title>"),
      std::string::npos);
  EXPECT_NE(index_page(view()).find("<title>Formula gallery</title>"), std::string::npos);
}

TEST_F(PagesTest, PagePathsDifferForEntriesOfOneNameInOneFile) {
  SiteEntry again = entries_[0];
  again.occurrence = 1;
  // Only the occurrence differs here, and only the file in the next check.
  EXPECT_NE(entry_page_path(inputs_[0], entries_[0]), entry_page_path(inputs_[0], again));
  EXPECT_NE(entry_page_path(inputs_[0], entries_[0]), entry_page_path(inputs_[1], entries_[0]));
}

// A large group: each entry page lists the first few others and links to
// the group's page, which lists them all, so that the pages of a group of
// thousands do not each hold all of it.
TEST(SitePagesGroups, ALargeGroupGetsAPageOfItsOwn) {
  std::vector<InputFile> inputs = {{"coll/_m.frm", "_m.frm", FileRole::main}};
  std::deque<SiteEntry> entries;
  Group group;
  // 30 members: an entry page then lists 24 others and leaves 5 for the link.
  const std::size_t n = kSameListedInPlace + 6;
  for (std::size_t i = 0; i < n; ++i) {
    SiteEntry e;
    e.name = "M" + std::to_string(i);
    e.line = int(i + 1);
    e.compiled = true;
    e.key = Digest{1, 2};
    e.status = EntryStatus::same;
    e.group = 0;
    entries.push_back(e);
    group.push_back(std::uint32_t(i));
  }
  std::vector<Group> groups = {group};
  SiteView view{inputs, entries, groups, PictureSizes{}};
  // Counts matches by searching again from one character after the last one found.
  auto count = [](const std::string& page, const std::string& what) {
    std::size_t k = 0;
    for (auto at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++k;
    return k;
  };
  ASSERT_TRUE(has_group_page(view, 0));
  const std::string path = group_page_path(view, 0);
  EXPECT_TRUE(path.starts_with("groups/") && path.ends_with(".html")) << path;
  const std::string page = entry_page(view, 3, "");
  // The link to the group's page starts with ../groups/, so it is not counted among the entries.
  EXPECT_EQ(count(page, "<li><a href=\"../entries/"), kSameListedInPlace);
  EXPECT_NE(page.find("and 5 more: <a href=\"../" + path + "\">all " + std::to_string(n) +
                      " entries that draw this picture</a>"),
            std::string::npos)
      << page;
  const std::string all = group_page(view, 0);
  EXPECT_EQ(count(all, "<li><a href=\"../entries/"), n);
  EXPECT_NE(all.find("<h1>" + std::to_string(n) + " entries draw the same picture</h1>"),
            std::string::npos);
  // A group that fits lists every other entry in place and has no page.
  groups[0].resize(kSameListedInPlace);
  // The view refers to groups, so it sees the group cut to 24 members without being built again.
  EXPECT_FALSE(has_group_page(view, 0));
  const std::string small = entry_page(view, 3, "");
  // 23 items: the 24 members without entry 3 itself.
  EXPECT_EQ(count(small, "<li><a href=\"../entries/"), kSameListedInPlace - 1);
  EXPECT_EQ(small.find("class=\"more\""), std::string::npos);
}

// The index of many entries put together on several threads is the one
// put together on one.
TEST(SitePagesIndex, TheSameBytesOnAnyNumberOfThreads) {
  std::vector<InputFile> inputs = {{"coll/_m.frm", "_m.frm", FileRole::main},
                                   {"coll/_m_dup.frm", "_m_dup.frm", FileRole::twin}};
  std::deque<SiteEntry> entries;
  // index_page splits the work only from 1024 entries on; with fewer, both pools would take the
  // same path as no pool and the comparison would show nothing.
  for (std::uint32_t i = 0; i < 3000; ++i) {
    SiteEntry e;
    e.file = i % 2;
    e.name = "M" + std::to_string(i);
    e.line = int(i + 1);
    // Every seventh entry fails, so that cards with a message and cards with a picture are mixed
    // in every part.
    e.compiled = i % 7 != 0;
    // A key of its own gives each drawn card its own picture path, so a card out of place changes
    // the bytes.
    e.key = Digest{i, 2};
    e.status = e.compiled ? EntryStatus::ok : EntryStatus::error;
    if (!e.compiled) e.errors = {{int(i + 1), 3, language::ErrorCode::should_be_argument}};
    entries.push_back(e);
  }
  std::vector<Group> groups;
  SiteView view{inputs, entries, groups, PictureSizes{}};
  const std::string one = index_page(view);
  ThreadPool four(4), seven(7);
  EXPECT_EQ(index_page(view, &four), one);
  EXPECT_EQ(index_page(view, &seven), one);
  // The last entry is there, so the ranges reach the end; as the three pages are equal, one check
  // serves for all.
  EXPECT_NE(one.find("data-name=\"M2999\""), std::string::npos);
}

}  // namespace
}  // namespace tessera::site
