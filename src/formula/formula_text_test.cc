/*
 * Pins down how an entry's body becomes a formula text, how that text is normalised and when two
 * texts count as equivalent. Cases run as tables: the bytes go into a file on a virtual platform,
 * read_formula_text reads from a given offset, and the result is compared together with the place
 * where the stream stopped. That stop matters because find_next_entry continues on the same
 * stream, so several tests alternate reading and scanning. Normalisation and keyword lookup are
 * tested on plain strings. Failures arrive as a thrown ProgramExit, with the message collected
 * from the workbench's standard error.
 */
#include "formula/formula_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formula/formula_test_support.h"
#include "support/expected_output.h"

namespace tessera {
namespace {

using formula_test::Workbench;

// The formula text of the entry at position, and where the stream stood after.
struct ReadResult {
  std::string text;
  // For a body read to its end this is the offset one past the closing brace, also when the text
  // was cut.
  std::int64_t after = 0;
};

// Every call builds its own workbench, so no stream position or error output carries over between
// cases. Position 0 may lie before the entry's name, because reading first passes over everything
// up to the opening brace.
ReadResult read_text(const std::string& file, std::int64_t position = 0) {
  Workbench bench;
  TextStream& in = bench.open("in.frm", file);
  ReadResult r;
  read_formula_text(bench.diag, r.text, in, position);
  r.after = in.tell();
  return r;
}

// Takes a copy because normalize_formula rewrites its argument in place, which lets callers pass
// literals and table entries.
std::string normalized(std::string text) {
  Workbench bench;
  normalize_formula(text);
  return text;
}

TEST(FormulaText, WorkedExamples) {
  struct Case {
    std::string body;  // the lines between the braces
    std::string text;
    std::string normal;
  };
  // In x=1.5e3 the digits and the full stop are copied one by one, then e3 starts a new identifier
  // and becomes A1. In a<1&&b>2 the character & neither starts a token nor ends an identifier, so
  // &&b is a single identifier.
  const Case cases[] = {
      {"z = pixel, c = p1 :\nz = sqr(z) + c\n|z| <= 4\n", "z=pixel,c=p1:z=sqr(z)+c,|z|<=4",
       "z=pixel,A0=p1:z=sqr(z)+A0,|z|<=4"},
      {"Z=Pixel, K=P1: Z=Sqr(Z)+K   ; another layout\n|Z| <= 4\n", "z=pixel,k=p1:z=sqr(z)+k,|z|<=4",
       "z=pixel,A0=p1:z=sqr(z)+A0,|z|<=4"},
      {"z=sqr(z)+c+c\n", "z=sqr(z)+c+c", "z=sqr(z)+A0+A0"},
      {"z=sqr(z)+c+k\n", "z=sqr(z)+c+k", "z=sqr(z)+A0+A1"},
      {"z = sqr(z) \\\n+ c\n", "z=sqr(z)+c", "z=sqr(z)+A0"},
      {"x=1.5e3\n", "x=1.5e3", "A0=1.5A1"},
      {"a<1&&b>2\n", "a<1&&b>2", "A0<1A1>2"},
  };
  for (const Case& c : cases) {
    const std::string file = "ex {\n" + c.body + "}\n";
    ReadResult r = read_text(file);
    EXPECT_EQ(r.text, c.text) << c.body;
    // The file ends with the closing brace and a line end; stopping one short of its size means
    // that the line end is still unread.
    EXPECT_EQ(r.after, static_cast<std::int64_t>(file.size()) - 1) << c.body;
    EXPECT_EQ(normalized(c.text), c.normal) << c.body;
  }
}

TEST(FormulaText, WorkedExampleComparisons) {
  Workbench bench;
  struct Case {
    std::string a, b;
    bool differ;
  };
  // Equivalence goes by the pattern of first appearances: c*d and d*c both become A0*A1, while c*c
  // becomes A0*A0. The pair p3 and p4 differs because p3 is a keyword and stays, whereas p4 turns
  // into A0.
  const Case cases[] = {
      {"z=pixel,c=p1:z=sqr(z)+c,|z|<=4", "z=pixel,k=p1:z=sqr(z)+k,|z|<=4", false},
      {"z=sqr(z)+c+c", "z=sqr(z)+c+k", true},
      {"", "", false},
      {"p3=1", "p4=1", true},
      {"z=z+p1", "z=z+p2", true},
      {"z=c*c+d", "z=k*k+m", false},
      {"z=c*d", "z=d*c", false},
      {"z=c*c", "z=c*d", true},
  };
  for (const Case& c : cases) {
    // Works on copies, since the comparison may normalise both texts and the message below needs
    // the originals.
    std::string a = c.a, b = c.b;
    EXPECT_EQ(formulas_differ(a, b), c.differ) << c.a << " / " << c.b;
  }
  // Equal texts are equal without normalising.
  std::string a = "c=1", b = "c=1";
  EXPECT_FALSE(formulas_differ(a, b));
  EXPECT_EQ(a, "c=1");
  EXPECT_EQ(b, "c=1");
}

TEST(FormulaText, Bodies) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
  };
  const Case cases[] = {
      {"empty body", "a {}", ""},
      {"empty lines", "a {\n\n \t\n}", ""},
      {"blanks and tabs", "a { z \t= \t1 }", "z=1"},
      {"double comma", "a {a,,b}", "a,b"},
      {"leading comma", "a {,a}", "a"},
      {"comma then line end", "a {a,\nb}", "a,b"},
      {"line ends become one comma", "a {a\n\n\nb}", "a,b"},
      {"comma after colon dropped", "a {a:\n,b}", "a:b"},
      {"colon removes a comma", "a {a,:b}", "a:b"},
      {"colon after line end", "a {a\n:b}", "a:b"},
      {"colon first", "a {:b}", ":b"},
      {"trailing comma dropped", "a {a,}", "a"},
      {"trailing line end dropped", "a {a\n}", "a"},
      {"trailing colon kept", "a {a:}", "a:"},
      {"two colons", "a {a::b}", "a::b"},
      {"continuation", "a {a\\\nb}", "ab"},
      {"continuation over empty lines", "a {a\\\n\n\nb}", "ab"},
      {"comma clears continuation", "a {a\\,\nb}", "a,b"},
      {"colon clears continuation", "a {a\\:\nb}", "a:b"},
      {"character clears continuation", "a {a\\b\nc}", "ab,c"},
      {"continuation before a comment", "a {a \\ ; c\nb}", "ab"},
      {"comment hides }", "a {a ; x } y\nb}", "a,b"},
      {"comment before }", "a {a ; c\n}", "a"},
      {"comment as a line", "a {a\n; c\nb}", "a,b"},
      {"broken statement without backslash", "a {z=sqr\n(z)}", "z=sqr,(z)"},
      {"letter case", "a {Z=SQR(Z)+Pixel}", "z=sqr(z)+pixel"},
      {"bytes above 0x7F kept", "a {\xC4\xFF=1}", "\xC4\xFF=1"},
      {"NUL kept", std::string("a {a\0b}", 7), std::string("a\0b", 3)},
      {"CR LF line ends", "a {\r\na\r\nb\r\n}\r\n", "a,b"},
      {"header with gap, parens and tail", "Name junk (P) tail {a}", "a"},
      {"source tag comment", "\nspiral {\n z=z*z\n  ;SOURCE: in.frm\n}\n", "z=z*z"},
  };
  for (const Case& c : cases) {
    ReadResult r = read_text(c.file);
    EXPECT_EQ(r.text, c.text) << c.what;
    // Searches from the back because a comment in the body may hold an earlier brace that does not
    // close it.
    EXPECT_EQ(r.after, static_cast<std::int64_t>(c.file.rfind('}')) + 1) << c.what;
  }
}

TEST(FormulaText, ReadsFromThePosition) {
  const std::string file = "a { x=1 } b { y=2 }\nc {\nz=3\n}\n";
  // Offset 9 is just after the first closing brace, so the next opening brace belongs to b, whose
  // own closing brace is at 18.
  EXPECT_EQ(read_text(file, 9).text, "y=2");
  EXPECT_EQ(read_text(file, 9).after, 19);
  EXPECT_EQ(read_text(file, 20).text, "z=3");
  // Reading again after a scan goes back to the position.
  Workbench bench;
  TextStream& in = bench.open("in.frm", file);
  entry_record rec;
  ASSERT_EQ(find_next_entry(bench.diag, in, rec, nullptr, false), 1);
  ASSERT_EQ(find_next_entry(bench.diag, in, rec, nullptr, false), 1);
  std::string text;
  // The second scan has already gone past b; reading seeks back to its start and stops after its
  // closing brace, so the next scan finds c and does not meet b again.
  read_formula_text(bench.diag, text, in, rec.start_pos);
  EXPECT_EQ(text, "y=2");
  ASSERT_EQ(find_next_entry(bench.diag, in, rec, nullptr, false), 1);
  EXPECT_EQ(rec.name.view(), "c");
}

TEST(FormulaText, EquivalentLayouts) {
  // Bodies that differ only in layout give the same formula text.
  const std::string reference = "z=pixel,c=p1:z=sqr(z)+c,|z|<=4";
  // The layouts put separators where they must vanish: a line end after a colon, one before a
  // colon, a comma before the closing brace, and a continuation in the middle of sqr.
  const char* bodies[] = {
      "{z=pixel,c=p1:z=sqr(z)+c,|z|<=4}",
      "{\n  z = pixel\n  c = p1 :\n\n  z = sqr(z) + c\n  |z| <= 4\n}",
      "{\tZ=Pixel,C=P1:\tz=SQR(z)+c,\t|Z|<=4,}",
      "{ z=pixel, ; start\n c=p1 : z=sq\\\nr(z)+c ; iterate }\n |z|<=4\n\n}",
      "{z=pixel\r\nc=p1\r\n:z=sqr(z)+c\r\n|z|<=4\r\n}",
  };
  for (const char* body : bodies)
    EXPECT_EQ(read_text(std::string("f ") + body).text, reference) << body;
}

TEST(FormulaText, CutAt8190) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  };
  // One character short of the limit, so that what follows it decides whether the text is cut.
  const std::string x8189(8189, 'x');
  // A cut text keeps a final comma, because the comma is dropped only when the closing brace is
  // reached uncut. With the colon at the limit, 8188 x and a comma make 8189 characters; the colon
  // replaces the comma, the length stays 8189, and m still fits as the last one.
  const Case cases[] = {
      {"8189 characters", x8189, x8189},
      {"8190 characters", x8189 + "Y", x8189 + "y"},
      {"9000 characters", std::string(9000, 'X'), std::string(8190, 'x')},
      {"cut at a separator", x8189 + "\nmore\n", x8189 + ","},
      {"colon at the limit", std::string(8188, 'x') + ",:more", std::string(8188, 'x') + ":m"},
      {"rest holds a commented brace", x8189 + "yz ; } {\n q ", x8189 + "y"},
  };
  for (const Case& c : cases) {
    // The next entry starts on the closing-brace line.
    const std::string file = "big {" + c.body + "} next { z=1 }\n";
    Workbench bench;
    TextStream& in = bench.open("in.frm", file);
    std::string text;
    read_formula_text(bench.diag, text, in, 0);
    EXPECT_EQ(text, c.text) << c.what;
    entry_record rec;
    ASSERT_EQ(find_next_entry(bench.diag, in, rec, nullptr, false), 1) << c.what;
    EXPECT_EQ(rec.name.view(), "next") << c.what;
    // The entry starts at the blank right after the closing brace, which shows that skipping the
    // rest consumed the brace and nothing beyond it.
    EXPECT_EQ(rec.start_pos, static_cast<std::int64_t>(file.find(" next"))) << c.what;
    EXPECT_EQ(find_next_entry(bench.diag, in, rec, nullptr, false), 0) << c.what;
  }
  // Formulas agreeing in their first 8190 characters are equivalent.
  Workbench bench;
  // The a is character 8190, so the differing b and c are both cut off and the two texts are
  // already equal before normalising.
  std::string a = read_text("a {" + x8189 + "ab}").text;
  std::string b = read_text("a {" + x8189 + "ac}").text;
  EXPECT_FALSE(formulas_differ(a, b));
}

TEST(FormulaText, Keywords) {
  const char* words[] = {
      "z",       "pixel", "p1",   "p2",    "p3",     "rand",  "lastsqr", "sin",     "sinh",
      "cos",     "cosh",  "sqr",  "log",   "exp",    "abs",   "conj",    "real",    "imag",
      "fn1",     "fn2",   "fn3",  "fn4",   "flip",   "tan",   "tanh",    "cotan",   "cotanh",
      "cosxx",   "srand", "asin", "asinh", "acos",   "acosh", "atan",    "atanh",   "sqrt",
      "cabs",    "pi",    "e",    "floor", "ceil",   "trunc", "round",   "whitesq", "scrnpix",
      "scrnmax", "maxit", "if",   "else",  "elseif", "endif"};
  ASSERT_EQ(std::size(words), 51u);
  for (std::size_t i = 0; i < 51; ++i) {
    EXPECT_STREQ(formula_keywords[i], words[i]) << i;
    EXPECT_TRUE(is_keyword(words[i])) << words[i];
    EXPECT_EQ(normalized(words[i]), words[i]);
  }
  // The empty string is what stops the loop that builds the keyword table, so it has to stay last.
  EXPECT_STREQ(formula_keywords[51], "");
  // Lookup is case-sensitive and wants the whole word; capitals match only after read_formula_text
  // has folded them to lower case.
  for (const char* w :
       {"", "SQR", "Sqr", "p4", "fn5", "z1", "sqr ", "e3", "endi", "pixels", "ifelse"})
    EXPECT_FALSE(is_keyword(w)) << w;
  EXPECT_FALSE(is_keyword(std::string_view("z\0", 2)));
}

TEST(FormulaText, Normalization) {
  struct Case {
    std::string text;
    std::string normal;
  };
  // A full stop is copied when it starts a token but does not end an identifier, so .5 stays and
  // x.5 becomes one placeholder. Brackets, & and NUL are likewise swallowed into the identifier,
  // while ! ends it and is copied.
  const Case cases[] = {
      {"", ""},
      {"p4=p3", "A0=p3"},
      {"a.b=a", "A0=A1"},
      {".5+x.5", ".5+A0"},
      {"x[1]=x", "A0=A1"},
      {"2x", "2A0"},
      {"z2=z", "A0=z"},
      {"a b", "A0 A1"},
      {"c&d", "A0"},
      {"a!=b|a==b", "A0!=A1|A0==A1"},
      {"if(a<b){c}else{d}endif", "if(A0<A1){A2}else{A3}endif"},
      {"sqr^2-e/pi*a", "sqr^2-e/pi*A0"},
      {"\xC4=\xC4+\xE9", "A0=A0+A1"},
      {std::string("a\0b+a", 5), "A0+A1"},
      {"SQR(Z)", "A0(A1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized(c.text), c.normal) << c.text;
}

TEST(FormulaText, IdentifierSlots) {
  std::string text, expected;
  for (int i = 0; i < 260; ++i) {
    text += "v" + std::to_string(i) + ",";
    // Once 249 identifiers are stored, a new one is not recorded and gets the number 249, so v249
    // to v259 all become A249.
    expected += "A" + std::to_string(i < 249 ? i : 249) + ",";
  }
  // Seen again: the first 249 keep their slots, the rest share A249.
  text += "v0,v248,v249,v259";
  expected += "A0,A248,A249,A249";
  EXPECT_EQ(normalized(text), expected);
}

TEST(FormulaText, LongIdentifiers) {
  const std::string q199(199, 'q');
  struct Case {
    const char* what;
    std::string text;
    std::string normal;
  };
  // An identifier is cut after 199 characters, the next character is copied unchanged, and
  // scanning restarts behind it. Of 250 q, 199 give A0, one stays q and the other 50 give A1. In
  // the last case the s of sqr is that copied character, so only qr is left and the keyword is not
  // recognised.
  const Case cases[] = {
      {"250 characters", std::string(250, 'q') + "=1", "A0qA1=1"},
      {"250 distinct", q199 + "rs" + std::string(48, 't') + "=" + q199, "A0rA1=A0"},
      {"199 then an ender", q199 + "=" + q199, "A0=A0"},
      {"199 then a digit", q199 + "5", "A05"},
      {"199 ends the text", q199, "A0"},
      {"200 ends the text", q199 + "r", "A0r"},
      {"199 then a full stop", q199 + ".x", "A0.A1"},
      {"198 then an ender", std::string(198, 'q') + "=", "A0="},
      {"keyword cut out of a long word", std::string(197, 'w') + "rr" + "sqr", "A0sA1"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized(c.text), c.normal) << c.what;
}

TEST(FormulaText, NormalizedTextGrows) {
  // Single letters become placeholders of two to four characters: the
  // normalised text outgrows a formula text and must not be cut into a
  // false match.
  std::string a, b;
  for (int i = 0; i < 4094; ++i) a += "x+";
  b = a + "y";
  a += "x";
  ASSERT_EQ(a.size(), 8189u);
  Workbench bench;
  std::string na = a;
  normalize_formula(na);
  // 4095 placeholders of two characters and 4094 plus signs make 12284 characters. The texts
  // differ only in the last placeholder, A0 against A1, which lies far beyond 8190.
  EXPECT_EQ(na.size(), 4095u * 3 - 1);
  EXPECT_TRUE(formulas_differ(a, b));
}

// A failure ends the program with exit code 1 and this message.
void expect_failure(Workbench& bench, const std::function<void()>& action,
                    const std::string& message) {
  // The action must report through this same workbench, since the message is read from its
  // standard error after the exception is caught.
  try {
    action();
    ADD_FAILURE() << "no failure";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(bench.err(), message);
}

TEST(FormulaText, Failures) {
  const std::string eof = "\nUnexpected EOF\n";
  struct Case {
    const char* what;
    std::string file;
    std::int64_t position;
  };
  // Each case runs out of input at a different stage: looking for the opening brace, in the body,
  // in a comment that swallows the closing brace, or while skipping the rest of a cut body. From
  // position 5 no opening brace follows, so the search itself reaches the end.
  const Case cases[] = {
      {"in the body", "a { z=1\n", 0},
      {"in a body comment", "a { z=1 ; }", 0},
      {"before the opening brace", "a (x) ", 0},
      {"at a Ctrl-Z in the body", "a { z=1 \x1a }", 0},
      {"position past the body", "a { z=1 }\n", 5},
      {"in the rest of a cut body", "a {" + std::string(9000, 'x') + "\n", 0},
      {"in a comment of a cut body", "a {" + std::string(9000, 'x') + ";}", 0},
  };
  for (const Case& c : cases) {
    Workbench bench;
    TextStream& in = bench.open("in.frm", c.file);
    std::string text;
    expect_failure(
        bench, [&] { read_formula_text(bench.diag, text, in, c.position); }, eof);
  }
  Workbench bench;
  TextStream& in = bench.open("in.frm", "a { z=1 } b { z=2 }");
  // Set after the file is opened, because the count restarts here and the failing seek has to be
  // the one made by read_formula_text.
  bench.fail_nth(Call::seek);
  std::string text;
  expect_failure(
      bench, [&] { read_formula_text(bench.diag, text, in, 9); }, testing::kReadWriteError);
}

TEST(FormulaText, DebugModeNamesTheReportingLine) {
  Workbench bench;
  bench.diag.debug_mode = true;
  TextStream& in = bench.open("in.frm", "a { z=1");
  std::string text;
  try {
    read_formula_text(bench.diag, text, in, 0);
    ADD_FAILURE() << "no failure";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  // Compares only the beginning, because the line number that follows changes whenever the
  // reporting source is edited.
  EXPECT_TRUE(bench.err().starts_with("\nUnexpected EOF\n\nProgrammer reference: See line "))
      << bench.err();
}

}  // namespace
}  // namespace tessera
