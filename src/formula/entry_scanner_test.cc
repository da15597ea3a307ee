/*
 * Runs the entry scanner over small texts and compares the entries it reports with the expected
 * ones, each given as name, paren text and start position. Most tests are tables passed to
 * run_cases(), which scans each text to its end. The others call the scanner or its helpers
 * directly, to check where the stream is left, how a wanted name is matched and what a failed seek
 * does. Positions are offsets into the text, so changing a text usually means recounting the
 * numbers after it.
 */
#include "formula/entry_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_test_support.h"
#include "support/expected_output.h"

namespace tessera {
namespace {

using formula_test::Found;
using formula_test::short_text;
using formula_test::Workbench;

struct ScanCase {
  const char* what;
  std::string text;
  bool par_mode;
  std::vector<Found> expected;
};

// Error output must stay empty even for malformed text, because the scanner passes over bad lines
// without a message.
void run_cases(const std::vector<ScanCase>& cases) {
  for (const ScanCase& c : cases) {
    Workbench bench;
    EXPECT_EQ(bench.scan_all(c.text, c.par_mode), c.expected) << c.what;
    EXPECT_EQ(bench.err(), "") << c.what;
  }
}

// As a name this is folded and cut to its first 18 characters, abcdefghijklmnopqr.
const std::string k25 = "AbcdefghijKLMNOPQRstuvwxy";  // 25 characters

// A header must reach its opening brace on one line, and a comment or line end before that drops
// it. The start position is taken before leading blanks are skipped, and after an entry it is the
// place right behind the closing brace: in "a { z=1 } b { z=2 }" the first entry fills 0 to 8, so
// the second starts at 9, on the blank. A leftover "}" line is harmless, since it is read as a
// name that the line end cuts short.
TEST(EntryScanner, HeaderLines) {
  run_cases({
      {"two blanks, name, paren text",
       "  Name1 (XAxis) {\n  z = 1\n}\n",
       false,
       {{"name1", "xaxis", 0}}},
      {"no gap, blank in parens", "Name1(x axis){z}\n", false, {{"name1", "xaxis", 0}}},
      {"no ) before {", "Name1 ( X {\n}\n", false, {{"name1", "", 0}}},
      {"gap and tail ignored", "Name1 junk (yaxis) more {\n}\n", false, {{"name1", "yaxis", 0}}},
      {"25-character name cut to 18", k25 + " {\n}\n", false, {{"abcdefghijklmnopqr", "", 0}}},
      {"brace in a comment", "Name1 ; note {\n}\n", false, {}},
      {"brace on the next line", "Name1\n{\n}\n", false, {}},
      {"comment block", "comment {\n x\n}\nb {}\n", false, {{"b", "", 15}}},
      {"COMMENT block", "COMMENT {\n}\nb{}", false, {{"b", "", 12}}},
      {"Comment(x) block", "Comment(x) {\n}\nb{}", false, {{"b", "", 15}}},
      {"braces in a body comment", "a {\n z = 1 ; } {\n}\n", false, {{"a", "", 0}}},
      {"entry without closing brace, then one", "a { z=1\nb { z=2 }\n", false, {{"b", "", 8}}},
      {"two entries on one line", "a { z=1 } b { z=2 }", false, {{"a", "", 0}, {"b", "", 9}}},
      {"formula mode keeps frm:", "frm:Spiral {\n}\n", false, {{"frm:spiral", "", 0}}},
      {") and } in a name", "a}b) {\n}\n", false, {{"a}b)", "", 0}}},
      {") in a name before the parens", "a)b(c) {\n}\n", false, {{"a)b", "c", 0}}},
      {"tail after )", "a(b) tail text {\n}\n", false, {{"a", "b", 0}}},
      {"; in the tail", "a(b) ; {\n}\nc {}\n", false, {{"c", "", 11}}},
      {"line end in the tail", "a(b)\n{\n}\n", false, {}},
      {"; in the gap", "a gap ; {\n}\n", false, {}},
      {"line end in the gap", "a gap\n{\n}\n", false, {}},
      {"; in the parens", "a(b;c) {\n}\n", false, {}},
      {"line end in the parens, next line examined", "a(b\nc {}\n", false, {{"c", "", 4}}},
      {"{ ends the paren text unterminated", "a(bc{\n}\n", false, {{"a", "", 0}}},
      {"blanks and tabs dropped in parens", "a( x\ty ) {\n}\n", false, {{"a", "xy", 0}}},
      {"leading tab", "\tname {\n}\n", false, {{"name", "", 0}}},
      {"lines starting ( ; {", "(a) {\n}\n;a {\n}\n{a {\n}\n", false, {}},
      {"tab ends the name", "a\tb(c){\n}\n", false, {{"a", "c", 0}}},
      {"long gap", "a b c (d) e f {}\n", false, {{"a", "d", 0}}},
      {"NUL is an ordinary character",
       std::string("a\0b {}\n", 7),
       false,
       {{std::string("a\0b", 3), "", 0}}},
      {"bytes above 0x7F kept", "\x80\xC4 (\xC4Q) {}", false, {{"\x80\xC4", "\xC4q", 0}}},
      {") in the gap", "a b) {}", false, {{"a", "", 0}}},
      {"second parens in the tail", "a (b) (c) {}", false, {{"a", "b", 0}}},
      {"( inside the paren text", "a (b(c) {}", false, {{"a", "b(c", 0}}},
      {"name ends at (", "Name(P){}", false, {{"name", "p", 0}}},
  });
}

// In par mode the start position is that of the name after the colon: 4 for "frm:Spiral", 6 when
// two blanks come first. Only one prefix is taken off, so "frm:frm:x" is named frm:x. Lines of a
// parameter set are skipped one by one because they do not start with f, so braces in its body
// have no effect. In that case the set takes 7 + 25 + 13 + 2 = 47 characters, and the prefix
// brings Spiral to 51.
TEST(EntryScanner, ParMode) {
  run_cases({
      {"frm:", "frm:Spiral {\n}\n", true, {{"spiral", "", 4}}},
      {"FRM:", "FRM:Spiral {\n}\n", true, {{"spiral", "", 4}}},
      {"mixed case prefix", "fRm:A {}\n", true, {{"a", "", 4}}},
      {"blank after the colon", "frm: Spiral {\n}\n", true, {}},
      {"fr:", "fr:Spiral {\n}\n", true, {}},
      {"no prefix", "Spiral {\n}\n", true, {}},
      {"frmx:", "frmx:a {}\n", true, {}},
      {"( after the colon", "frm:(a) {}\n", true, {}},
      {"; after the colon", "frm:;a {}\n", true, {}},
      {"{ after the colon", "frm:{}\n", true, {}},
      {"tab after the colon", "frm:\ta {}\n", true, {}},
      {"name ends before the colon", "f {}\nfr {}\nfrm {}\nfr(x) {}\n", true, {}},
      {"frm: alone, header on the next line", "frm:\nfrm:b {}\n", true, {{"b", "", 9}}},
      {"paren text", "frm:Spiral(XAxis) {\n}\n", true, {{"spiral", "xaxis", 4}}},
      {"leading blanks, gap", "  frm:a b (c) {}\n", true, {{"a", "c", 6}}},
      {"name after the prefix cut at 18",
       "frm:" + k25 + " {}\n",
       true,
       {{"abcdefghijklmnopqr", "", 4}}},
      {"two on one line", "frm:a { z } frm:b { z }\n", true, {{"a", "", 4}, {"b", "", 16}}},
      {"parameter set with braces in its body",
       "set1 {\n reset=2004 type=formula\n  center { x\n}\nfrm:Spiral {\n}\n",
       true,
       {{"spiral", "", 51}}},
      {"frm: line inside a parameter set", "set1 {\n frm:x { z }\n}\n", true, {{"x", "", 12}}},
      {"stray frm: header in a frm: body", "frm:a {\nfrm:b { z }\n", true, {{"b", "", 12}}},
      {"stray brace on a later body line", "frm:a {\n z { \n}\n", true, {}},
      {"colon inside the name", "frm:ab:c {}", true, {{"ab:c", "", 4}}},
      {"frm: twice", "frm:frm:x {}", true, {{"frm:x", "", 4}}},
      {"comment block", "frm:comment {\n}\nfrm:b {}\n", true, {{"b", "", 20}}},
  });
}

// A second "{" before the closing brace means that the open entry is dropped. If it stands on a
// later line, that line is examined again: after "a { x\n", which is 6 characters, b is found at
// 6. If it stands on the header line, the scan goes on with the next line, because reading the
// same header again would never end. A "}" in a body comment closes nothing, so in "a { x ; }" the
// entry runs on to the next line.
TEST(EntryScanner, StrayBraces) {
  run_cases({
      {"on the header line: next line examined", "a { x {\n  b { z }\n", false, {{"b", "", 8}}},
      {"on a later line: that line examined", "a { x\n b { z }\n}\n", false, {{"b", "", 6}}},
      {"on a later line that is no header", "a { x\n( { \nc { z }\n", false, {{"c", "", 11}}},
      {"in a comment block", "comment {\n  x { y\n}\n", false, {{"x", "", 10}}},
      {"} in a body comment", "a { x ; }\n y }\nb {}\n", false, {{"a", "", 0}, {"b", "", 15}}},
      {"line starting {", "{ a {}\n", false, {}},
      {"several stray lines", "a {\n {\n {\n}\n", false, {}},
      {"after a previous entry's brace",
       "a {} b { {\nc {}\n",
       false,
       {{"a", "", 0}, {"c", "", 11}}},
      {"thousands of braces",
       std::string(5000, '{') + "\n" + std::string(5000, '}') + "\n" + std::string(3000, '{') +
           "x\nq {}",
       false,
       {{"q", "", 13004}}},
  });
}

// A file that ends inside a header or body yields no entry for it, while entries completed earlier
// are kept. The cases stop in each stage of the scan: name, gap, parens, tail, body, and the par
// mode prefix.
TEST(EntryScanner, EndOfFile) {
  run_cases({
      {"empty file", "", false, {}},
      {"blank lines", "\n\n  \t\n   ", false, {}},
      {"comment lines", "; comment\n  ;x {}\n", false, {}},
      {"comment blocks", "comment { z }\n COMMENT {\n}\n", false, {}},
      {"in a body", "a { x", false, {}},
      {"in a body comment", "a {\n ; comment }", false, {}},
      {"in the parens", "a (b", false, {}},
      {"in the gap", "a b", false, {}},
      {"in the name", "a", false, {}},
      {"in the tail", "a(b) x", false, {}},
      {"after one entry", "a { z } b", false, {{"a", "", 0}}},
      {"par mode after the prefix", "frm:", true, {}},
      {"par mode in the prefix", "frm", true, {}},
      {"par mode in a body", "frm:a {\n", true, {}},
  });
}

TEST(EntryScanner, TextConvention) {
  Workbench lf, crlf;
  EXPECT_EQ(lf.scan_all("  a (x) {\n z\n}\nb{}\n"),
            (std::vector<Found>{{"a", "x", 0}, {"b", "", 15}}));
  // CR is not passed on as a character but still counts in positions: the three line ends before b
  // move it from 15 to 18.
  EXPECT_EQ(crlf.scan_all("  a (x) {\r\n z\r\n}\r\nb{}\r\n"),
            (std::vector<Found>{{"a", "x", 0}, {"b", "", 18}}));
  // A CR disappears even inside a name, and Ctrl-Z ends the text, so an entry whose closing brace
  // comes after it is incomplete.
  run_cases({
      {"CR inside a name and parens", "a\rb(c\rd) {}\n", false, {{"ab", "cd", 0}}},
      {"text after Ctrl-Z", "a { z }\x1a b { z }", false, {{"a", "", 0}}},
      {"Ctrl-Z in a body", "a { z \x1a }", false, {}},
  });
}

TEST(EntryScanner, CommentBlocksAndWantedNames) {
  const std::string file = "a {}\ncomment { x }\nb {}\n";
  {
    Workbench bench;
    EXPECT_EQ(bench.scan_all(file), (std::vector<Found>{{"a", "", 0}, {"b", "", 19}}));
  }
  {
    Workbench bench;
    // A wanted name replaces the rule that passes over comment blocks, so asking for comment finds
    // the block at 5.
    ShortText wanted = short_text("comment");
    EXPECT_EQ(bench.scan_all(file, false, &wanted), (std::vector<Found>{{"comment", "", 5}}));
  }
  {
    Workbench bench;
    // Paren text plays no part in the match, and the name is folded first: both a {} and A (x) {}
    // are found.
    ShortText wanted = short_text("a");
    EXPECT_EQ(bench.scan_all("a {}\nB {}\nA (x) {}\n", false, &wanted),
              (std::vector<Found>{{"a", "", 0}, {"a", "x", 10}}));
  }
  {
    Workbench bench;  // a wanted name behind a comment block
    ShortText wanted = short_text("b");
    EXPECT_EQ(bench.scan_all(file, false, &wanted), (std::vector<Found>{{"b", "", 19}}));
  }
  {
    Workbench bench;  // a wanted name is compared after the cut
    ShortText wanted = short_text("abcdefghijklmnopqr");
    EXPECT_EQ(bench.scan_all("x {}\n" + k25 + "{}\n", false, &wanted),
              (std::vector<Found>{{"abcdefghijklmnopqr", "", 5}}));
  }
}

// Characters beyond the 18th are read but not stored. Blanks in the parens are dropped before
// counting, so twenty letters with blanks between them keep the same 18 as without. A paren text
// that meets "{" before ")" is discarded whole.
TEST(EntryScanner, Limits) {
  run_cases({
      {"18-character name", "abcdefghijklmnopqr {}", false, {{"abcdefghijklmnopqr", "", 0}}},
      {"19-character name", "abcdefghijklmnopqrs {}", false, {{"abcdefghijklmnopqr", "", 0}}},
      {"20-character paren text",
       "a(abcdefghijklmnopqrST) {}",
       false,
       {{"a", "abcdefghijklmnopqr", 0}}},
      {"20 characters and blanks in parens",
       "a(a b c d e f g h i j k l m n o p q r s t) {}",
       false,
       {{"a", "abcdefghijklmnopqr", 0}}},
      {"( but no )", "a(abc {}", false, {{"a", "", 0}}},
  });
  Workbench bench;
  ShortText wanted = short_text("abcdefghijklmnopqr");
  // The two names differ only in their 19th character, so both match; the first line is 23
  // characters long.
  EXPECT_EQ(bench.scan_all("abcdefghijklmnopqrs {}\nabcdefghijklmnopqrz {}\n", false, &wanted),
            (std::vector<Found>{{"abcdefghijklmnopqr", "", 0}, {"abcdefghijklmnopqr", "", 23}}));
}

TEST(EntryScanner, LeavesTheStreamAfterTheClosingBrace) {
  Workbench bench;
  TextStream& in = bench.open("in.frm", "  a (x) { z ; }\n}  rest\n");
  entry_record record;
  ASSERT_EQ(find_next_entry(bench.diag, in, record, nullptr, false), 1);
  // The "}" inside the comment is not the end. The closing brace is at offset 16, so the stream
  // stands at 17 and the next character is the blank after it.
  EXPECT_EQ(in.tell(), 17);
  EXPECT_EQ(in.get(), ' ');
}

TEST(EntryScanner, ReadNonblankAndSkipToLineEnd) {
  Workbench bench;
  TextStream& in = bench.open("in.frm", " \t x\t\n  ;z\n");
  EXPECT_EQ(read_nonblank(in), 'x');
  EXPECT_EQ(read_nonblank(in), '\n');
  // The line end before "  ;z" was already taken by the read above, so this call consumes the
  // whole second line.
  EXPECT_EQ(skip_to_line_end(in), '\n');
  EXPECT_EQ(read_nonblank(in), kEof);
  // Reading at the end of the file may be repeated and gives kEof again.
  EXPECT_EQ(skip_to_line_end(in), kEof);
}

TEST(EntryScanner, FailedSeekBackToAStrayBraceLine) {
  // The stray "{" stands beyond the first stream buffer (the file is too
  // large to be read whole), so going back to the start of its line needs a
  // real seek.
  Workbench bench;
  // The line with the stray brace starts at 4, right after "a {\n", and the scanner has to go back
  // there.
  TextStream& in = bench.open(
      "in.frm", "a {\n " + std::string(TextStream::kWholeFileLimit + 70000, 'y') + "{\n");
  // Set only after the file is open, so that the fault meets the scanner's own seek.
  bench.fail_nth(Call::seek);
  entry_record record;
  try {
    find_next_entry(bench.diag, in, record, nullptr, false);
    ADD_FAILURE() << "no failure";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(bench.err(), testing::kReadWriteError);
}

TEST(EntryScanner, RestartAcrossBufferBoundary) {
  Workbench bench;
  // The "{" comes some 70000 characters after the start of its line. The scan must return to
  // offset 4 and read the line again as a header, whose name keeps b and 17 y.
  EXPECT_EQ(bench.scan_all("a {\n b" + std::string(70000, 'y') + " {}\n"),
            (std::vector<Found>{{"byyyyyyyyyyyyyyyyy", "", 4}}));
}

}  // namespace
}  // namespace tessera
