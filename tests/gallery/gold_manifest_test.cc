/*
 * Gives read_manifest literal lines and checks both results: the fields of two well-formed cases,
 * one with a parameter file and one with its own text, and the message for each kind of malformed
 * line.
 */
#include "gallery/gold_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tessera::golds {
namespace {

// The first line ends in CRLF and a blank line follows, so both must be passed over to find two
// cases. Inside the raw strings a backslash reaches the reader as a JSON escape.
TEST(GoldManifest, ReadsTheFieldsOfEachKindOfCase) {
  const std::string text =
      R"({"id": "s000", "par": "lib/par/a.par", "entry": "Set_1", "formula_file": "lib/formula/a.frm",)"
      R"( "formula": "mix6", "size": "800x600", "keys": ["passes", "inside"], "gif": "s000.gif",)"
      R"( "id_seconds": 5.43, "single_colour": false, "categories": ["x"],)"
      R"( "key_values": {"passes": "t", "inside": "maxiter"}, "colours_used": 44,)"
      R"( "formula_substituted": true, "note": "a \"quoted\" note"})"
      "\r\n\n"
      R"({"id": "sp00", "par": null, "entry": "plain", "formula_file": "f/b.frm", "formula": "E",)"
      R"( "size": "320x200", "keys": [], "gif": "sp00.gif", "id_seconds": 0.25,)"
      R"( "single_colour": true, "key_values": {}, "colours_used": 1,)"
      R"( "par_text": "plain {\n  type=formula formulafile=b.frm\tformulaname=E\n}\n\u00e9"})"
      "\n";
  const std::vector<GoldCase> cases = read_manifest(text);
  ASSERT_EQ(cases.size(), 2u);
  const GoldCase& a = cases[0];
  EXPECT_EQ(a.id, "s000");
  EXPECT_EQ(a.par, "lib/par/a.par");
  EXPECT_EQ(a.entry, "Set_1");
  EXPECT_EQ(a.formula_file, "lib/formula/a.frm");
  EXPECT_EQ(a.formula, "mix6");
  EXPECT_EQ(a.width, 800);
  EXPECT_EQ(a.height, 600);
  EXPECT_EQ(a.keys, (std::vector<std::string>{"passes", "inside"}));
  EXPECT_EQ(a.key_values, (std::vector<std::pair<std::string, std::string>>{
                              {"passes", "t"}, {"inside", "maxiter"}}));
  EXPECT_EQ(a.gif, "s000.gif");
  EXPECT_DOUBLE_EQ(a.id_seconds, 5.43);
  EXPECT_FALSE(a.single_colour);
  EXPECT_EQ(a.colours_used, 44);
  EXPECT_TRUE(a.formula_substituted);
  // Absent, which the optional keeps apart from an empty text.
  EXPECT_FALSE(a.par_text);

  const GoldCase& p = cases[1];
  // The null in the line reads as an empty path; par_text is what makes the case valid.
  EXPECT_EQ(p.par, "");
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 200);
  EXPECT_TRUE(p.keys.empty());
  EXPECT_TRUE(p.single_colour);
  EXPECT_FALSE(p.formula_substituted);
  ASSERT_TRUE(p.par_text);
  EXPECT_EQ(*p.par_text, "plain {\n  type=formula formulafile=b.frm\tformulaname=E\n}\n\xC3\xA9");
}

TEST(GoldManifest, AMalformedLineIsRefusedWithItsNumber) {
  const std::string good =
      R"({"id": "a", "par": "x.par", "entry": "e", "formula_file": "x.frm", "formula": "f",)"
      R"( "size": "8x6", "gif": "a.gif"})";
  struct Case {
    const char* what;
    std::string line;
    const char* message;
  };
  // The first 40 characters of the good line end after the entry's value, so a comma or brace is
  // due at column 41. The first 33 end inside the name "entry", so the string breaks off at column
  // 34.
  const Case cases[] = {
      {"not JSON", "id: a", "manifest line 2: expected a value at column 1"},
      {"cut short", good.substr(0, 40), "manifest line 2: expected '}' at column 41"},
      {"cut in a string", good.substr(0, 33), "manifest line 2: unterminated string at column 34"},
      {"text after it", good + " x", "manifest line 2: text after the value at column "},
      {"no id", R"({"par": "x.par"})", "manifest line 2: \"id\" is not a string"},
      {"a number for a name",
       R"({"id": 3, "par": "x.par", "entry": "e", "formula_file": "x.frm", "formula": "f",)"
       R"( "size": "8x6", "gif": "a.gif"})",
       "manifest line 2: \"id\" is not a string"},
      {"a bad size",
       R"({"id": "a", "par": "x.par", "entry": "e", "formula_file": "x.frm", "formula": "f",)"
       R"( "size": "8 by 6", "gif": "a.gif"})",
       "manifest line 2: \"size\" is not WIDTHxHEIGHT"},
      {"neither a file nor a text",
       R"({"id": "a", "par": null, "entry": "e", "formula_file": "x.frm", "formula": "f",)"
       R"( "size": "8x6", "gif": "a.gif"})",
       "manifest line 2: neither \"par\" nor \"par_text\""},
  };
  for (const Case& c : cases) {
    try {
      // The good line goes first, so the number 2 in the messages shows that lines are counted.
      read_manifest(good + "\n" + c.line + "\n");
      // Reached only if nothing was thrown; it does not stop the loop, so the remaining cases
      // still run.
      ADD_FAILURE() << c.what << ": read";
    } catch (const ManifestError& e) {
      // rfind from position 0 gives 0 only if the message starts with the expected text, so a case
      // may leave out the column at the end.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tessera::golds
