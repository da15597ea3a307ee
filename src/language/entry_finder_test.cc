/*
 * Checks the entry scanner against hand-written files, and then the streaming scanner against the
 * whole-file one. The first group lists inputs with the entries, offsets, lines and lookups
 * expected from them. The streaming group takes what find_entries() returns as its reference, so a
 * rule that both scanners get wrong alike shows up only in the first group. Its shared helper
 * feeds the same bytes in small reads and compares each entry as it is delivered, over fixed
 * cases, random bytes and files on disk. The last tests cover a failing read and the amount of
 * data asked for at once.
 */
#include "language/entry_finder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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
  // In the last row the name stops at '(' and so is just y, and the spare '}' after the body
  // starts a line that never reaches a '{', which adds no entry.
  for (const Case& c : {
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
  // The comment line takes 4 bytes with its line end and the indent 2 more, so the name starts at
  // offset 6.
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
  // Picture has no frm: prefix, and the last header is the bare prefix with nothing after it, so
  // both are left out. The prefix matches in any letter case.
  EXPECT_EQ(names(par, FileKind::parameter), "Mandel@2 Other@3");
  std::vector<FoundEntry> e = find_entries(par, FileKind::parameter);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(par.substr(e[0].name_pos, 6), "Mandel");
  // header_pos stays on the prefix while name_pos moves past its 4 bytes.
  EXPECT_EQ(e[0].header_pos + 4, e[0].name_pos);
  // In a formula file the prefixed names are entries too, marked.
  std::vector<FoundEntry> f = find_entries(par, FileKind::formula);
  // The bare "frm:" counts here, since without prefix stripping it is a name of four characters.
  ASSERT_EQ(f.size(), 4u);
  EXPECT_FALSE(f[0].prefixed);
  EXPECT_TRUE(f[1].prefixed);
  EXPECT_EQ(f[1].name, "frm:Mandel");
}

TEST(EntryFinderTest, LookupComparesEighteenCharactersIgnoringCase) {
  // The first two names agree in their first 18 letters, A to R, and differ only after them. Both
  // match the key below, and the one earlier in the file is returned.
  std::string bytes =
      "ABCDEFGHIJKLMNOPQRfirst { z = 1 }\n"
      "abcdefghijklmnopqrsecond { z = 2 }\n"
      "short { z = 3 }\n"
      "Shorter { z = 4 }\n";
  auto e = find_entry(bytes, FileKind::formula, "abcdefghijklmnopqrZZZ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "ABCDEFGHIJKLMNOPQRfirst");
  auto s = find_entry(bytes, FileKind::formula, "SHORT");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "short");
  // Names under 18 characters must match whole: "shortest" has 8 characters, against 5 in "short"
  // and 7 in "Shorter".
  EXPECT_FALSE(find_entry(bytes, FileKind::formula, "shortest"));
  EXPECT_FALSE(find_entry(bytes, FileKind::formula, "missing"));
  std::string par = "frm:Mandel { z }\n";
  EXPECT_TRUE(find_entry(par, FileKind::parameter, "MANDEL"));
}

TEST(EntryFinderTest, FileKindAndLines) {
  EXPECT_EQ(file_kind_for("x/LAKES.PAR"), FileKind::parameter);
  EXPECT_EQ(file_kind_for("a.frm"), FileKind::formula);
  // Three characters are too few to hold ".par", so the name falls to the formula kind.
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

// What stream_entries() gives for bytes read `piece` bytes at a time,
// against find_entries() over the whole: the same entries, each with its
// text and every position of that text on the same line and column.
void expect_streamed_as_found(const std::string& bytes, FileKind kind, std::size_t piece,
                              const std::string& what) {
  const std::vector<FoundEntry> whole = find_entries(bytes, kind);
  const LineTable whole_lines(bytes);
  // `at` counts the bytes already handed out, and `next` is the index in `whole` of the entry
  // expected next.
  std::size_t at = 0, next = 0;
  ReadMore read = [&](char* buffer, std::size_t size) {
    // stream_entries() may ask for more than `piece` once it holds a long entry, so the cap here
    // keeps the reads small. At the end this gives 0, which tells it that the file is complete.
    const std::size_t n = std::min({size, piece, bytes.size() - at});
    std::copy_n(bytes.data() + at, n, buffer);
    at += n;
    return long(n);
  };
  const bool ok = stream_entries(
      kind, read,
      [&](std::string_view text, const FoundEntry& e, const LineTable& lines) {
        // Guards the index below against an extra entry. A failed ASSERT leaves only this
        // callback, and the streaming goes on.
        ASSERT_LT(next, whole.size()) << what;
        const FoundEntry& w = whole[next++];
        // Offsets in a streamed entry count from its name, so adding the place of the name in the
        // file makes them comparable.
        const std::size_t base = w.header_pos;
        EXPECT_EQ(e.name, w.name) << what;
        EXPECT_EQ(e.line, w.line) << what;
        EXPECT_EQ(e.prefixed, w.prefixed) << what;
        EXPECT_EQ(text, std::string_view(bytes).substr(base, w.close_brace + 1 - base)) << what;
        EXPECT_EQ(e.header_pos + base, w.header_pos) << what;
        EXPECT_EQ(e.name_pos + base, w.name_pos) << what;
        EXPECT_EQ(e.open_brace + base, w.open_brace) << what;
        EXPECT_EQ(e.close_brace + base, w.close_brace) << what;
        // Goes byte by byte because the table for the text starts at the entry's own line and
        // column, which matter most for an entry that begins mid-line.
        for (std::size_t k = 0; k < text.size(); ++k) {
          const LineTable::Position got = lines.at(k), want = whole_lines.at(base + k);
          ASSERT_EQ(got.line, want.line) << what << " at " << base + k;
          ASSERT_EQ(got.column, want.column) << what << " at " << base + k;
        }
      },
      piece);
  EXPECT_TRUE(ok);
  // Catches entries missing at the end, which the callback cannot notice.
  EXPECT_EQ(next, whole.size()) << what;
}

TEST(EntryStreamTest, FindsWhatTheWholeFileGivesInPiecesOfAnySize) {
  const char* const cases[] = {
      "a { z=1 } b { z=2 }",
      "  ; comment line { x }\n\n\t a(XAXIS) {\n z }\n",
      "a ; no { entry }\nb {\n}",
      "a { ; {x} } \n z }\nb { }",
      "a { { z }\nb { z }",
      "a {\n z = 1\nb { z }",
      "x\r\r\ny\r{ z }\r\nb\r{\rz\r}\n\rc { \r\n}",
      "frm:a { z }\r\nfrm: { y }\r\nx { frm:b }\nfrm:c(XAXIS) {\r\n z = 1\r\n}",
      "a { z }\x1a\nb { z }",
      "a {",
      "; only a comment",
      "",
  };
  // Pieces of one byte put every CR LF, prefix and brace pair across separate reads.
  for (const char* c : cases)
    for (FileKind kind : {FileKind::formula, FileKind::parameter})
      for (std::size_t piece : {1, 2, 3, 5, 64})
        expect_streamed_as_found(c, kind, piece,
                                 std::string(c) + " in pieces of " + std::to_string(piece));
}

// Bytes drawn from the characters the scanner turns on, many times over.
TEST(EntryStreamTest, FindsWhatTheWholeFileGivesInRandomFiles) {
  // Blanks, LF and braces appear twice to come up more often, and the letters of frm: let the
  // prefix form by chance.
  const std::string alphabet = "ab  \t\r\n\n;{{}}()frm:xz=1";
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 400; ++round) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, 300)(rng), ' ');
    for (char& c : bytes)
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 40)(rng);
    const FileKind kind = round % 2 ? FileKind::parameter : FileKind::formula;
    expect_streamed_as_found(bytes, kind, piece, "round " + std::to_string(round));
    // Stops at the first bad round, so its report is not buried under later ones.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(EntryStreamTest, FindsWhatTheWholeFileGivesInTheSharedCorpus) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the shared corpus is absent";
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    if (!e.is_regular_file() || !is_formula_file_name(e.path().filename().string())) continue;
    // Binary mode keeps CR LF and Ctrl-Z as they are on disk, since offsets count every byte.
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t piece : {7, 4096})
      expect_streamed_as_found(bytes, file_kind_for(e.path().string()), piece, e.path().string());
    ++files;
  }
  // Keeps the test from passing when the directory exists but holds few matching files.
  EXPECT_GT(files, 100);
}

TEST(EntryStreamTest, AFailedReadEndsTheScan) {
  // The first read gives a lone 'a', a name with neither '{' nor line end after it, so the scan
  // must ask again and meets the error.
  int calls = 0;
  const bool ok = stream_entries(
      FileKind::formula,
      [&](char* buffer, std::size_t) {
        if (++calls > 1) return -1L;
        buffer[0] = 'a';
        return 1L;
      },
      [](std::string_view, const FoundEntry&, const LineTable&) {});
  EXPECT_FALSE(ok);
}

TEST(EntryStreamTest, LinesWithoutAnEntryAreNotKept) {
  // A comment line far longer than a piece is read past, not gathered.
  std::string bytes = ";" + std::string(1 << 20, 'x') + "\nnext { z }\n";
  // `largest` records the biggest request, which grows with the bytes kept.
  std::size_t at = 0, largest = 0;
  std::vector<std::string> found;
  stream_entries(
      FileKind::formula,
      [&](char* buffer, std::size_t size) {
        largest = std::max(largest, size);
        const std::size_t n = std::min(size, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return long(n);
      },
      [&](std::string_view, const FoundEntry& e, const LineTable&) {
        found.push_back(e.name + "@" + std::to_string(e.line));
      },
      1024);
  EXPECT_EQ(found, std::vector<std::string>{"next@2"});
  // If the comment were gathered, the requests would grow to 4096 bytes and beyond, as each is at
  // least the size of what is held.
  EXPECT_LE(largest, 2048u);
}

}  // namespace
}  // namespace tessera::language
