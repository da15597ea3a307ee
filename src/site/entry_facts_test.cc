/*
 * Checks the three text readers on small formula and parameter texts. The entries come from the
 * real entry finder, not from positions written by hand, so the tests also cover how the two fit
 * together.
 */
#include "site/entry_facts.h"

#include <gtest/gtest.h>

namespace tessera::site {
namespace {

using language::FileKind;

language::FoundEntry first(std::string_view bytes, FileKind kind = FileKind::formula) {
  auto entries = language::find_entries(bytes, kind);
  EXPECT_FALSE(entries.empty());
  return entries.front();
}

TEST(EntryFactsTest, SourceTagsAreTheTextAfterTheTagOnItsLine) {
  const std::string bytes =
      "Mandel { ; a comment\r\n"
      "  z = 0: z = z*z + pixel, |z| < 4\r\n"
      "  ;SOURCE: classic.frm  \r\n"
      "  ;SOURCE:\tc:\\frm\\old one.frm\n"
      "  ;SOURCE:\n"
      "}\n";
  // Of the three tags two come back: the blanks and the tab around the text go, the space inside
  // "old one.frm" stays, and the empty tag is skipped.
  EXPECT_EQ(source_tags(bytes, first(bytes)),
            (std::vector<std::string>{"classic.frm", "c:\\frm\\old one.frm"}));
  // The tag is matched exactly, so the blank after ';' and the small letters each rule this one
  // out.
  const std::string none = "A { z = pixel: z = z*z, |z| < 4 ; source: not a tag\n}\n";
  EXPECT_TRUE(source_tags(none, first(none)).empty());
}

TEST(EntryFactsTest, TheTextDigestIgnoresLayoutCommentsAndCase) {
  const std::string a = "Mandel {\n  z = 0:  ; start\n  z = z*z + pixel\n  |z| < 4\n}\n";
  const std::string b = "MANDEL{z=0:z=Z*Z+PIXEL\r\n|z|<4 ;SOURCE: x.frm\r\n}";
  const std::string c = "Mandel { z = 0: z = z*z + pixel, |z| < 4 }";  // a comma, not a line end
  const std::string d = "Other { z = 0: z = z*z + pixel\n |z| < 4 }";
  // Both reduce to "mandel{z=0:z=z*z+pixel|z|<4}". The line end before |z| leaves no trace,
  // whereas the comma in c is kept.
  EXPECT_EQ(text_digest(a, first(a)), text_digest(b, first(b)));
  EXPECT_NE(text_digest(a, first(a)), text_digest(c, first(c)));
  // d differs from a in its name alone, which is part of the digested text.
  EXPECT_NE(text_digest(a, first(a)), text_digest(d, first(d)));
}

TEST(EntryFactsTest, EntryTextRunsFromItsHeaderLineToItsBracesLine) {
  const std::string bytes = "; intro\n  Spaced (XAXIS) {\n z = z*z\n } ; after\nNext { z = 1 }\n";
  std::size_t at = 0;
  EXPECT_EQ(entry_text(bytes, first(bytes), &at), "  Spaced (XAXIS) {\n z = z*z\n } ; after");
  // "; intro" is seven bytes and its line end the eighth, so the header line starts at 8.
  EXPECT_EQ(at, 8u);
  const std::string par = "set { type=formula }\nfrm:Lake { z = pixel: z = sqr(z), |z| < 4 }\n";
  auto e = first(par, FileKind::parameter);
  EXPECT_EQ(e.name, "Lake");
  EXPECT_EQ(entry_text(par, e), "frm:Lake { z = pixel: z = sqr(z), |z| < 4 }");
}

}  // namespace
}  // namespace tessera::site
