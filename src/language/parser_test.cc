/*
 * Checks how the text of a formula becomes a tree, and which messages, at which line and column, a
 * bad formula gives. Two helpers compile a text through Program and reduce the result to one
 * string: the dumped tree of a good formula, or the verdict on a text. Two tables of cases compare
 * those strings whole, so a change in grouping, constant value, message, position or order of
 * errors shows up as a difference. The tests after the tables build inputs at the edge of a size
 * limit, or ask the compiled program about its symmetry, its name and its marks. Each case
 * compiles its own text and shares no state with the others, so cases can be added or moved
 * freely.
 */
#include "language/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "language/program.h"

namespace tessera::language {
namespace {

// The errors of an entry as "LINE:COLUMN: MESSAGE" lines, or "OK".
std::string verdict(const std::string& entry_text) {
  CompileResult r = Program::compile_text(entry_text);
  // A result can be ok and still carry no program; "no entry" keeps that apart from a formula that
  // compiled, so an "OK" always means there is a program.
  if (r.ok()) return r.program ? "OK" : "no entry";
  std::string s;
  for (const Diagnostic& d : r.errors) {
    // The separator goes before each error except the first, so the string has no line end at its
    // close. Expected verdicts must be written the same way, unlike expected trees, where every
    // statement ends in "\n".
    if (!s.empty()) s += "\n";
    s += std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + std::string(d.message());
  }
  return s;
}

// The body of "t {BODY}" as a tree; the body starts in column 4 of line 1.
std::string tree(const std::string& body) {
  CompileResult r = Program::compile_text("t {" + body + "}");
  // A body that fails gives its messages in place of the tree. The mismatch then shows why it was
  // refused, and the program is not touched.
  if (!r.ok()) return "error: " + verdict("t {" + body + "}");
  // The dump writes a ":" line only when the tree has an init section. TreeBuilder sets that only
  // if something other than the end follows the colon, so "z = pixel:" dumps as the single line
  // "(= z pixel)".
  return r.program->tree().dump();
}

// One row of the tree table. The body stands without name and braces, because tree() puts "t {"
// and "}" around it.
struct TreeCase {
  const char* body;
  // Prefix form, one line per statement. Constants are printed with 17 significant digits, so 1e-5
  // must be written 1.0000000000000001e-05, and a constant whose imaginary part is 0 prints as a
  // plain number: (3,0) becomes 3.
  const char* tree;
};

// Several rows rest on how constants are keyed by their text. "1e-5" is cut into the constant
// "1e", a minus and 5, where "1e" takes the value of the whole text. In "a = 1e-5, b = 1e-3" the
// second "1e" finds the key of the first, so b also starts from 1e-5 and not from 0.001. A minus
// straight before a number becomes part of the constant under its own key, which is why "- - 3"
// gives (neg -3): only the inner minus touches the number.
class TreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeTest, ParsesAsTheSuccessorCompiles) {
  // The body is added to the message because TreeCase has no printer of its own, and googletest
  // would show the parameter only as raw bytes.
  EXPECT_EQ(tree(GetParam().body), GetParam().tree) << "body: " << GetParam().body;
}

// The rows with '^' before '|' follow TreeBuilder's stack of waiting left operands. In "a -
// sin(b^|c|)" the '-' pushes a; inside the call the '^' sees the bar, builds a^b in a's place and
// returns |c| as the argument, giving (- (^ a b) sin(|c|)). In "a * (b^|c| + d^|e|)" the '+' has
// pushed |c| by the time the second '^' is met, so that power is |c|^d. An assignment pushes
// nothing, so "z = z^|z|" keeps its power as written, and so does "a * b^(|c|)", where a
// parenthesis and not a bar follows the '^'.
INSTANTIATE_TEST_SUITE_P(
    Language, TreeTest,
    ::testing::Values(
        // Precedence and associativity: all binary operators to the left.
        TreeCase{"z = z*z + pixel", "(= z (+ (* z z) pixel))\n"},
        TreeCase{"a + b * c", "(+ a (* b c))\n"}, TreeCase{"a - b - c", "(- (- a b) c)\n"},
        TreeCase{"a / b / c", "(/ (/ a b) c)\n"}, TreeCase{"a ^ b ^ c", "(^ (^ a b) c)\n"},
        TreeCase{"-a^b", "(^ (neg a) b)\n"}, TreeCase{"a + -b^c", "(+ a (^ (neg b) c))\n"},
        TreeCase{"-2^2", "(^ -2 2)\n"}, TreeCase{"a*-b", "(* a (neg b))\n"},
        TreeCase{"- - 3", "(neg -3)\n"}, TreeCase{"a || b && c", "(&& (|| a b) c)\n"},
        TreeCase{"a && b || c", "(|| (&& a b) c)\n"}, TreeCase{"a < b < c", "(< (< a b) c)\n"},
        TreeCase{"a + b < c * d", "(< (+ a b) (* c d))\n"},
        TreeCase{"a == b != c", "(!= (== a b) c)\n"}, TreeCase{"z = q = 6", "(= z (= q 6))\n"},
        // '=' binds loosest: the comparisons and && / || are assigned.
        TreeCase{"z = a < b", "(= z (< a b))\n"}, TreeCase{"z = a + b", "(= z (+ a b))\n"},
        TreeCase{"t = a + b == c", "(= t (== (+ a b) c))\n"},
        TreeCase{"t = a < b && c || d", "(= t (|| (&& (< a b) c) d))\n"},
        TreeCase{"t = u = a != b", "(= t (= u (!= a b)))\n"},
        TreeCase{"t = (a) == b", "(= t (== a b))\n"},
        TreeCase{"if (a == b) < c, endif, z", "if (< (== a b) c)\nendif\nz\n"},
        // |x| is a parenthesis with the modulus squared applied after it.
        TreeCase{"c * |z - 4|", "(* c |(- z 4)|)\n"}, TreeCase{"|(|z|)|", "||z||\n"},
        TreeCase{"|z| <= 4", "(<= |z| 4)\n"}, TreeCase{"(a + b) * c", "(* (+ a b) c)\n"},
        TreeCase{"sin(z) + fn1(z*2)", "(+ sin(z) fn1((* z 2)))\n"},
        // A '^' right before a '|' is computed before the modulus, on the
        // value computed before its own left operand.
        TreeCase{"z = p1*(z^|z|) + c", "(= z (+ (* (^ p1 z) |z|) c))\n"},
        TreeCase{"a + b*c^|d - 1|", "(+ a (* (^ b c) |(- d 1)|))\n"},
        TreeCase{"a - sin(b^|c|)", "(- (^ a b) sin(|c|))\n"},
        TreeCase{"a * (b^|c| + d^|e|)", "(* (^ a b) (+ (^ |c| d) |e|))\n"},
        TreeCase{"a * (b^|c|)^d", "(* (^ a b) (^ |c| d))\n"},
        TreeCase{"a * b^c^|d|", "(* (^ a (^ b c)) |d|)\n"},
        TreeCase{"a * b^(|c|)", "(* a (^ b |c|))\n"}, TreeCase{"z = z^|z|", "(= z (^ z |z|))\n"},
        // Blanks vanish inside names, numbers and operators.
        TreeCase{"x = p i", "(= x pi)\n"}, TreeCase{"x = 1 2", "(= x 12)\n"},
        TreeCase{"z 2 = 1", "(= z2 1)\n"}, TreeCase{"a = = b", "(== a b)\n"},
        TreeCase{"a < = b", "(<= a b)\n"}, TreeCase{"a > = b", "(>= a b)\n"},
        TreeCase{"a ! = b", "(!= a b)\n"}, TreeCase{"a & & b", "(&& a b)\n"},
        TreeCase{"a | | b", "(|| a b)\n"}, TreeCase{"s i n (z)", "sin(z)\n"},
        // Letter case does not count.
        TreeCase{"Z = PIXEL + LastSqr", "(= z (+ pixel lastsqr))\n"},
        // Statements: commas and line ends; comments; continuation.
        TreeCase{"a = 1, b = 2\nc", "(= a 1)\n(= b 2)\nc\n"},
        TreeCase{"a = 1 ; a comment, with a comma\nb", "(= a 1)\nb\n"},
        TreeCase{"a = 1 + \\\n 2", "(= a (+ 1 2))\n"},
        TreeCase{"a = 1 + \\  ; note\n 2", "(= a (+ 1 2))\n"}, TreeCase{"a\\b = 1", "(= ab 1)\n"},
        TreeCase{"a = b \\ x\nc", "(= a bx)\nc\n"}, TreeCase{",, a\n\n, b,,", "a\nb\n"},
        TreeCase{"a = 1\r\nb\r\n", "(= a 1)\nb\n"},
        // A lone CR is no line end inside a body.
        TreeCase{"a = c\rb = 2", "(= a (= cb 2))\n"},
        // Init and loop.
        TreeCase{"z = pixel: z = z*z + pixel, |z| < 4",
                 "(= z pixel)\n:\n(= z (+ (* z z) pixel))\n(< |z| 4)\n"},
        TreeCase{"z = pixel ,:, z", "(= z pixel)\n:\nz\n"}, TreeCase{"z = pixel:", "(= z pixel)\n"},
        TreeCase{"z = pixel :\n ; nothing after the colon\n", "(= z pixel)\n"},
        // if / elseif / else / endif, also written apart.
        TreeCase{"if (a)\nb = 1\nelseif (c)\nb = 2\nelse\nb = 3\nendif\nb",
                 "if a\n(= b 1)\nelseif c\n(= b 2)\nelse\n(= b 3)\nendif\nb\n"},
        TreeCase{"IF (a) \n ELSE IF (b)\n END IF\nz", "if a\nelseif b\nendif\nz\n"},
        TreeCase{"if (x) < 1, endif, z", "if (< x 1)\nendif\nz\n"},
        TreeCase{"iff = 1, ifz = 2, elseif2 = 3", "(= iff 1)\n(= ifz 2)\n(= elseif2 3)\n"},
        TreeCase{"endif z = 1", "(= endifz 1)\n"},
        // Constants: complex, folded minus, signed exponents cut.
        TreeCase{"a = (1,-2)", "(= a (1,-2))\n"}, TreeCase{"a = (-.5, .5)", "(= a (-0.5,0.5))\n"},
        TreeCase{"a = (3,0)", "(= a 3)\n"}, TreeCase{"a = exp(1.,0.)", "(= a exp(1))\n"},
        TreeCase{"a = 1e5 + 2.5e3 + 1.e2", "(= a (+ (+ 100000 2500) 100))\n"},
        TreeCase{"a = 1e-5", "(= a (- 1.0000000000000001e-05 5))\n"},
        TreeCase{"a = 1e-5, b = 1e-3",
                 "(= a (- 1.0000000000000001e-05 5))\n(= b (- 1.0000000000000001e-05 3))\n"},
        TreeCase{"a = 2*1e+3", "(= a (+ (* 2 1000) 3))\n"},
        TreeCase{"a = (1e-3,2)", "(= a (- 0.001 (3,2)))\n"},
        TreeCase{"a = -1e-5", "(= a (- -1.0000000000000001e-05 5))\n"},
        // Every variable may be assigned, predefined ones too.
        TreeCase{"pixel = 1, pi = 2, e = 3, p1 = 4", "(= pixel 1)\n(= pi 2)\n(= e 3)\n(= p1 4)\n"},
        // A statement that starts with '=' is read as what follows it.
        TreeCase{"z = 1\n= 3", "(= z 1)\n3\n"}));

// One row of the error table. Here the text is a whole entry with its name and braces, so the
// header can be tested too.
struct ErrorCase {
  const char* text;
  // The full verdict, "OK" included. Rows with "OK" mark the near side of a rule: a name of 32
  // characters passes where 33 fail, and z^(-2) passes where z^-2 does not.
  const char* errors;
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// A header error ends the reading at once, so such rows hold one message and nothing about the
// body. The name limit is 18: "Mandelbrot_Mix3_OK" has exactly 18 characters and passes,
// "MandelbrotMix3FirstOne" has 22 and is refused at its first character. A body without
// instructions is also reported at the name, which gives 3:3 for the entry that starts on the
// third line after two blanks.
TEST_P(ErrorTest, GivesTheSuccessorsMessages) {
  EXPECT_EQ(verdict(GetParam().text), GetParam().errors) << "text: " << GetParam().text;
}

// The body of "t {" starts in column 4.
INSTANTIATE_TEST_SUITE_P(
    Language, ErrorTest,
    ::testing::Values(
        ErrorCase{"t { z = pixel: z = z*z + pixel, |z| < 4 }", "OK"},
        ErrorCase{"t {* 2}", "1:4: Should be an Argument"},
        ErrorCase{"t {()}", "1:5: Should be an Argument"},
        ErrorCase{"t {+1}", "1:4: Should be an Argument"},
        ErrorCase{"t {z = z +}", "1:11: Should be an Argument"},
        ErrorCase{"t {z = z +\n}", "1:11: Should be an Argument"},
        ErrorCase{"t {z = z +\r\n}", "1:11: Should be an Argument"},
        ErrorCase{"t {z = z + ; why\nz}", "1:12: Should be an Argument"},
        ErrorCase{"t {||z||}", "1:4: Should be an Argument"},
        ErrorCase{"t {(1)(2)}", "1:7: Should be an Operator"},
        ErrorCase{"t {2(3)}", "1:5: Should be an Operator"},
        ErrorCase{"t {(1,2)z}", "1:9: Should be an Operator"},
        ErrorCase{"t {sin(z)(2)}", "1:10: Should be an Operator"},
        ErrorCase{"t {if (1) z=1\nendif}", "1:11: Should be an Operator"},
        ErrorCase{"t {z| <= 4}", "1:5: Should be an Operator"},
        ErrorCase{"t {z)}", "1:5: ')' needs a matching '('"},
        ErrorCase{"t {(z}", "1:6: Need more ')'"},
        ErrorCase{"t {(1,+2)}", "1:6: Need more ')'\n1:7: Should be an Argument"},
        ErrorCase{"t {(pi,1)}", "1:7: Need more ')'\n1:9: ')' needs a matching '('"},
        ErrorCase{"t {a ! b}", "1:6: Undefined Operator"},
        ErrorCase{"t {a & b}", "1:6: Undefined Operator"},
        ErrorCase{"t {foo(z)}", "1:4: Undefined Function"},
        ErrorCase{"t {p1(2)}", "1:4: Undefined Function"},
        ErrorCase{"t {ident(z)}", "1:4: Undefined Function"},
        ErrorCase{"t {z = if (1)}", "1:8: No characters may precede jump instruction"},
        ErrorCase{"t {if (1)\nelse (1)\nendif}",
                  "2:6: No characters may follow this jump instruction"},
        ErrorCase{"t {if (1)\nelse = 1\nendif}",
                  "2:6: No characters may follow this jump instruction"},
        ErrorCase{"t {if |z| < 1\nendif}",
                  "1:4: Jump instruction missing required (boolean argument)"},
        ErrorCase{"t {if\n(1)\nendif}",
                  "1:4: Jump instruction missing required (boolean argument)"},
        ErrorCase{"t {if (1)\nelse\nelse\nendif}",
                  "3:1: Next jump after \"else\" must be \"endif\""},
        ErrorCase{"t {if (1)\nelse\nelseif (2)\nendif}",
                  "3:1: Next jump after \"else\" must be \"endif\""},
        ErrorCase{"t {endif}", "1:4: \"endif\" has no matching \"if\""},
        ErrorCase{"t {else}", "1:4: Misplaced \"else\" or \"elseif()\""},
        ErrorCase{"t {elseif (1)}", "1:4: Misplaced \"else\" or \"elseif()\""},
        ErrorCase{"t {if (1)\n: z\nendif}",
                  "2:1: \"if ()\" in initialization has no matching \"endif\""},
        ErrorCase{"t {if (1)\nz}", "2:2: \"if ()\" has no matching \"endif\""},
        ErrorCase{"t {q = 3 + (w = 6)}",
                  "1:15: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {(z = 1)}", "1:7: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {c * (z = fn1(z))}",
                  "1:11: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {-z = 1}", "1:7: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {z + 1 = 2}", "1:10: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {3 = z}", "1:6: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {sin(z) = 1}", "1:11: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {if (z = 1)\nendif}",
                  "1:10: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {(x<10)*(z=fn1(z)+pixel)}",
                  "1:13: Only variables are allowed to the left of assignment"},
        ErrorCase{"t {z.x = 1}", "1:4: Illegal variable name"},
        ErrorCase{"t {a = 1.2.3}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = 1e5.5}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = 2x}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = 3pi}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = 1e5e}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = 2exp(z)}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = (1e)}", "1:9: Invalid constant expression"},
        ErrorCase{"t {a = 2e*z}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = .e5}", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = . }", "1:8: Invalid constant expression"},
        ErrorCase{"t {a = (1e+)}", "OK"}, ErrorCase{"t {a = 1.e5}", "OK"},
        ErrorCase{"t {a = #}", "1:8: This character not supported by parser"},
        ErrorCase{"t {a = \"b\"}", "1:8: This character not supported by parser"},
        ErrorCase{"t {a = \x1a}", "1:8: This character not supported by parser"},
        ErrorCase{"t {a = \xe9}", "1:8: This character not supported by parser"},
        ErrorCase{"t {|z}", "1:6: Unmatched modulus operator \"|\" in this expression"},
        ErrorCase{"t {(|z)}", "1:7: Unmatched modulus operator \"|\" in this expression"},
        ErrorCase{"t {exp = 1}", "1:4: Can't use function name as variable"},
        ErrorCase{"t {(fn1)*c}", "1:5: Can't use function name as variable"},
        ErrorCase{"t {|imag|}", "1:5: Can't use function name as variable"},
        ErrorCase{"t {sin\n(z)}", "1:4: Can't use function name as variable"},
        ErrorCase{"t {z^-2}", "1:6: Negative exponent must be enclosed in parens"},
        ErrorCase{"t {z^ -2}", "1:7: Negative exponent must be enclosed in parens"},
        ErrorCase{"t {z^(-2)}", "OK"},
        ErrorCase{"t {a = abcdefghijabcdefghijabcdefghijabc}",
                  "1:8: Variable or constant exceeds 32 character limit"},
        ErrorCase{"t {a = 123456789012345678901234567890123}",
                  "1:8: Variable or constant exceeds 32 character limit"},
        ErrorCase{"t {a = abcdefghijabcdefghijabcdefghijab}", "OK"},
        ErrorCase{"t {a:b:c}", "1:7: Only one \":\" permitted in a formula"},
        ErrorCase{"t {a::b}", "OK"}, ErrorCase{"t {a, : ,b}", "OK"},
        // At most one error per statement, three in all.
        ErrorCase{
            "t {* 2 )\n+ 1\n) \n/ 4}",
            "1:4: Should be an Argument\n2:1: Should be an Argument\n3:1: Should be an Argument"},
        // The header.
        ErrorCase{"MandelbrotMix3FirstOne { z }", "1:1: Formula name has too many characters"},
        ErrorCase{"Mandelbrot_Mix3_OK (XAXIS) { z }", "OK"},
        ErrorCase{"t(xaxis { z }", "1:9: Didn't find matching ')' in symmetry declaration"},
        ErrorCase{"t { }", "1:1: Formula has no executable instructions"},
        ErrorCase{"t { ; only a comment\n , : \n }", "1:1: Formula has no executable instructions"},
        ErrorCase{"\n\n  t {\n}", "3:3: Formula has no executable instructions"},
        // Lines and columns count in the file.
        ErrorCase{"; a file\n\nt (XAXIS) {\n  z = pixel:\n  z = z*z + ,\n  |z| < 4\n}",
                  "5:13: Should be an Argument"}));

TEST(ParserTest, NestingOfParenthesesIsLimited) {
  std::string ok = "t {a = " + std::string(64, '(') + "1" + std::string(64, ')') + "}";
  EXPECT_EQ(verdict(ok), "OK");
  // "t {a = " takes 7 columns, so the first '(' stands in column 8 and the 65th, the one refused,
  // in column 72. The 64 before it are within the limit, as the case above shows.
  std::string deep = "t {a = " + std::string(65, '(') + "1" + std::string(65, ')') + "}";
  EXPECT_EQ(verdict(deep), "1:72: Nesting of parentheses exceeds maximum depth");
}

TEST(ParserTest, JumpsAreLimited) {
  std::string body;
  for (int i = 0; i < 66; ++i) body += "if (1)\nelse\nendif\n";  // 198 jumps
  EXPECT_EQ(verdict("t {" + body + "z}"), "OK");
  EXPECT_EQ(
      verdict("t {" + body + "if (1)\nendif\nz}"),
      "200:1: Formula has too many jump commands\n201:2: \"if ()\" has no matching \"endif\"");
}

TEST(ParserTest, TokenTextIsLimitedWithoutAMessageOfTheSuccessors) {
  // "a=1," is 4 characters of token text; the run before the brace and the
  // brace count 1 each.
  std::string body;
  // 2046 statements of 4 characters make 8184. The last name and the 2 counted at the end bring
  // this to the limit: 8184 + 4 + 2 = 8190.
  for (int i = 0; i < 2046; ++i) body += "a=1,";
  EXPECT_EQ(verdict("t {" + body + "abcd}"), "OK");                             // 8190
  // The size is looked at only when the syntax check found no errors, and the message points at
  // the closing brace. Before it stand 3 + 8184 + 5 = 8192 characters, hence column 8193.
  EXPECT_EQ(verdict("t {" + body + "abcde}"), "1:8193: Formula is too large");  // 8191
}

// Symmetry::none means that the header has no parentheses at all; empty or unknown text between
// them gives nosym with the invalid mark. Neither is an error, so every header here must compile.
// Text is compared after blanks are dropped and letters raised, so "( x axis )" matches XAXIS.
TEST(ParserTest, SymmetryNames) {
  struct Case {
    const char* header;
    Symmetry symmetry;
    const char* name;
    bool invalid;
  };
  for (const Case& c : {
           Case{"t", Symmetry::none, "", false},
           Case{"t(XAXIS)", Symmetry::xaxis, "XAXIS", false},
           Case{"t ( x axis )", Symmetry::xaxis, "XAXIS", false},
           Case{"t(pi_sym_noparm)", Symmetry::pi_sym_noparm, "PI_SYM_NOPARM", false},
           Case{"t(noplot)", Symmetry::noplot, "NOPLOT", false},
           Case{"t junk (origin) more", Symmetry::origin, "ORIGIN", false},
           // Refused by the successor although its message says it uses
           // NOSYM: drawn with NOSYM.
           Case{"t()", Symmetry::nosym, "", true},
           Case{"t(ZAXIS)", Symmetry::nosym, "ZAXIS", true},
       }) {
    // The body needs at least one statement, because an empty one would fail with "no executable
    // instructions" before the symmetry could be looked at.
    CompileResult r = Program::compile_text(std::string(c.header) + " { z }");
    // Fatal, because the lines below go through r.program; the first header that fails therefore
    // ends the whole loop.
    ASSERT_TRUE(r.ok()) << c.header;
    EXPECT_EQ(r.program->symmetry(), c.symmetry) << c.header;
    EXPECT_EQ(r.program->symmetry_name(), c.name) << c.header;
    EXPECT_EQ(r.program->symmetry_invalid(), c.invalid) << c.header;
  }
}

TEST(ParserTest, ABraceInACommentDoesNotEndTheBody) {
  // The '}' after "{a,b" lies in a comment that runs to the line end. Were the body to end there,
  // it would hold nothing but that comment and no instructions.
  CompileResult r = Program::compile_text("t { ; {a,b} = pixel\n  z = pixel: z = z*z, |z| < 4 }");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.program->brace_in_comment());
  // The colon after "z = pixel" is the one outside the comment, and statements follow it, so it
  // divides init from loop.
  EXPECT_TRUE(r.program->has_init());
  EXPECT_EQ(r.program->tree().dump(), "(= z pixel)\n:\n(= z (* z z))\n(< |z| 4)\n");
}

// The mark is separate from the errors: these formulas compile and have a tree, so ok() must hold
// in each case.
TEST(ParserTest, FormulasTheSuccessorCannotCompileAreMarked) {
  // The first statement starts with the number 11, which sets the mark. TreeBuilder tests only the
  // first statement for this, so a number that starts a later one does not set it.
  CompileResult a = Program::compile_text("t { 11/22/96\n z = pixel }");
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(a.program->successor_crashes());
  // The leading '=' has no name before it. The builder steps over it, sets the mark and reads the
  // 3 as an expression.
  CompileResult b = Program::compile_text("t { = 3 }");
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(b.program->successor_crashes());
  // The counterpart: a number and an '=' both occur, but neither starts the statement.
  CompileResult c = Program::compile_text("t { z = 1 }");
  ASSERT_TRUE(c.ok());
  EXPECT_FALSE(c.program->successor_crashes());
}

TEST(ParserTest, ParameterFileEntriesStartAfterThePrefix) {
  std::string par = "x { type=formula formulaname=f }\nfrm:Mandel(XAXIS) { z = z*z + pixel }\n";
  // The search ignores letter case, while the program keeps the name as the file writes it,
  // "Mandel". The entry "x" before it must be passed over.
  auto e = find_entry(par, FileKind::parameter, "mandel");
  ASSERT_TRUE(e);
  CompileResult r = Program::compile(par, *e);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.program->name(), "Mandel");
  EXPECT_EQ(r.program->symmetry(), Symmetry::xaxis);
  // The name limit counts without "frm:".
  std::string longer = "frm:Mandelbrot_123456789 { z }\n";
  auto l = find_entry(longer, FileKind::parameter, "Mandelbrot_123456789");
  // Checked before *l is read; the entry must be found even though its name is too long, since the
  // limit is applied when the header is read.
  ASSERT_TRUE(l);
  CompileResult lr = Program::compile(longer, *l);
  // Exactly one, as reading stops at the name. The check is fatal so that errors[0] is not read
  // from an empty list.
  ASSERT_EQ(lr.errors.size(), 1u);
  EXPECT_EQ(lr.errors[0].code, ErrorCode::formula_name_too_long);
  // The name has 20 characters, over the limit of 18, and the error stands at its first character:
  // "frm:" fills columns 1 to 4.
  EXPECT_EQ(lr.errors[0].column, 5);
}

}  // namespace
}  // namespace tessera::language
