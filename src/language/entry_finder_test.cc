/*
 * Checks how entries are found, placed and looked up, using small byte strings in place of real
 * files. The names helper boils a find_entries result down to one string, so a table of inputs can
 * be compared in a single loop. The later tests look at offsets, the frm: prefix, lookup by name
 * and the line table.
 */
#include "language/entry_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera::language {
namespace {

// "name@line" for every entry found.
std::string names(std::string_view bytes, FileKind kind = FileKind::formula) {
  std::string s;
  for (const FoundEntry& e : find_entries(bytes, kind)) {
    if (!s.empty()) s += " ";
    s += e.name + "@" + std::to_string(e.line);
  }
  return s;
}

TEST(EntryFinderTest, FindsEntriesAsTheDrawingProgramDoes) {
  struct Case {
    const char* bytes;
    const char* found;
  };
  for (const Case& c : {
           // A body ends at its first '}' and scanning resumes right behind it, so b is found on
           // the line it shares with a.
           Case{"a { z=1 } b { z=2 }", "a@1 b@1"},
           Case{"  ; comment line { x }\n\n\t a(XAXIS) {\n z }\n", "a@3"},
           Case{"a ; no { entry }\nb {\n}", "b@2"},
           Case{"a\n{ z }\nb { z }", "b@3"},
           // A '}' in a comment does not end the body.
           Case{"a { ; {x} } \n z }\nb { }", "a@1 b@3"},
           // A further '{' drops the entry: on the header line scanning goes
           // on at the next line, else at the start of the '{'s own line.
           Case{"a { { z }\nb { z }", "b@2"},
           Case{"a {\n z = 1\nb { z }", "b@3"},
           Case{"comment { a comment block }\nCOMMENT { another }\nx { z }", "x@3"},
           Case{"{ The rest are variations }\n(x) { y }\nc { z }", "c@3"},
           // Ctrl-Z is an ordinary byte; CR and LF both end lines.
           Case{"a { z }\x1a\nb { z }", "a@1 b@2"},
           Case{"a\r{ z }\rb { z }", "b@3"},
           Case{"a { z }\r\n\r\nb { z }\r\n", "a@1 b@3"},
           Case{"a { z ", ""},
           Case{"x {} y(ORIGIN){z}}", "x@1 y@1"},
       }) {
    EXPECT_EQ(names(c.bytes), c.found) << c.bytes;
  }
}

TEST(EntryFinderTest, PositionsOfTheParts) {
  // The comment line takes bytes 0 to 3 and two blanks follow, so the name begins at offset 6.
  std::string bytes = "; x\n  Name (XAXIS) { z = 1 }\n";
  std::vector<FoundEntry> e = find_entries(bytes, FileKind::formula);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "Name");
  EXPECT_EQ(e[0].header_pos, 6u);
  EXPECT_EQ(e[0].name_pos, 6u);
  EXPECT_EQ(e[0].line, 2);
  EXPECT_EQ(e[0].body(bytes), " z = 1 ");
  EXPECT_FALSE(e[0].prefixed);
}

TEST(EntryFinderTest, ParameterFilesHoldFormulasAsFrmEntries) {
  std::string par =
      "Picture { type=formula formulaname=Mandel }\n"
      "frm:Mandel { z = z*z + pixel }\n"
      "FRM:Other(XAXIS) { z }\n"
      "frm: { nameless }\n";
  // Picture lacks the frm: prefix and the last line has nothing after it, so both drop out.
  EXPECT_EQ(names(par, FileKind::parameter), "Mandel@2 Other@3");
  std::vector<FoundEntry> e = find_entries(par, FileKind::parameter);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(par.substr(e[0].name_pos, 6), "Mandel");
  EXPECT_EQ(e[0].header_pos + 4, e[0].name_pos);
  // In a formula file the prefixed names are entries too, marked.
  std::vector<FoundEntry> f = find_entries(par, FileKind::formula);
  // Here the bare frm: is itself a name of four characters, so the last line counts too.
  ASSERT_EQ(f.size(), 4u);
  EXPECT_FALSE(f[0].prefixed);
  EXPECT_TRUE(f[1].prefixed);
  EXPECT_EQ(f[1].name, "frm:Mandel");
}

TEST(EntryFinderTest, LookupComparesEighteenCharactersIgnoringCase) {
  std::string bytes =
      "ABCDEFGHIJKLMNOPQRfirst { z = 1 }\n"
      "abcdefghijklmnopqrsecond { z = 2 }\n"
      "short { z = 3 }\n"
      "Shorter { z = 4 }\n";
  // The key is cut to abcdefghijklmnopqr, which fits the first two entries; the earlier one wins.
  auto e = find_entry(bytes, FileKind::formula, "abcdefghijklmnopqrZZZ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "ABCDEFGHIJKLMNOPQRfirst");
  auto s = find_entry(bytes, FileKind::formula, "SHORT");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "short");
  // Eight characters are under the limit, so the whole name has to match, and neither short nor
  // Shorter does.
  EXPECT_FALSE(find_entry(bytes, FileKind::formula, "shortest"));
  EXPECT_FALSE(find_entry(bytes, FileKind::formula, "missing"));
  std::string par = "frm:Mandel { z }\n";
  EXPECT_TRUE(find_entry(par, FileKind::parameter, "MANDEL"));
}

TEST(EntryFinderTest, FileKindAndLines) {
  EXPECT_EQ(file_kind_for("x/LAKES.PAR"), FileKind::parameter);
  EXPECT_EQ(file_kind_for("a.frm"), FileKind::formula);
  // Three characters cannot hold the four of .par, so this counts as a formula file.
  EXPECT_EQ(file_kind_for("par"), FileKind::formula);
  LineTable lines("ab\ncd\r\nef\rgh");
  EXPECT_EQ(lines.at(0).line, 1);
  EXPECT_EQ(lines.at(1).column, 2);
  EXPECT_EQ(lines.at(3).line, 2);
  EXPECT_EQ(lines.at(5).column, 3);  // the CR of CR LF
  EXPECT_EQ(lines.at(7).line, 3);
  EXPECT_EQ(lines.at(10).line, 4);  // after a lone CR
  EXPECT_EQ(lines.at(10).column, 1);
}

}  // namespace
}  // namespace tessera::language
