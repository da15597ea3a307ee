/*
 * Checks how an entry from an input file is matched against the entries already in a form file.
 * The helper scans the input's first entry, passes the resulting record to lookup_entry() and then
 * scans on, so each case also proves that the input stream was left in the right place. Further
 * tests repeat a lookup on the same streams, take the entry from a parameter file and make seeks
 * fail.
 */
#include "formula/entry_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/formula_test_support.h"
#include "support/expected_output.h"

namespace tessera {
namespace {
using enum lookup_result;

using formula_test::Workbench;

// Files the first entry of input against the form file; checks that the input
// stream is left where a scan goes on with the entry that follows.
lookup_result lookup(Workbench& bench, const std::string& input, const std::string& form,
                     const std::string& what) {
  // The extra entry gives the scan something to find after the lookup. If the lookup left the
  // input elsewhere, the position check or the name check below would fail.
  TextStream& in = bench.open("in.frm", input + "\nfollowing { q }\n");
  TextStream& ff = bench.open("_s.frm", form, OpenMode::append_read);
  entry_record rec;
  EXPECT_EQ(find_next_entry(bench.diag, in, rec, nullptr, false), 1) << what;
  const std::int64_t after = in.tell();
  // start_pos is what lets the lookup read the body again, as the scan has already passed it.
  const auto result = lookup_entry(bench.diag, ff, in, rec.name, rec.paren_text, rec.start_pos);
  EXPECT_EQ(in.tell(), after) << what;
  entry_record next;
  EXPECT_EQ(find_next_entry(bench.diag, in, next, nullptr, false), 1) << what;
  EXPECT_EQ(next.name.view(), "following") << what;
  EXPECT_EQ(bench.err(), "") << what;
  return result;
}

TEST(EntryLookup, Results) {
  const std::string spiral =
      "Spiral (XAxis) {\n  z = pixel, c = p1 :\n  z = sqr(z) + c\n  |z| <= 4\n}";
  // Longer than the 8190 characters of formula text that are compared, so whatever follows these
  // 9000 does not count.
  const std::string big(9000, 'x');
  struct Case {
    const char* what;
    std::string input, form;
    lookup_result expected;
  };
  // The order of candidates must not matter: a different entry before or after the same one still
  // gives found_same. Paren text counts as much as the formula, so yaxis against xaxis is
  // found_different. Names are compared after the cut, so two that share their first 18 characters
  // are the same name. At the length limit, 9000 x followed by a or b is the same text, while 8189
  // x followed by + or - differs in the last character compared.
  const Case cases[] = {
      {"empty form file", spiral, "", not_found},
      {"name absent", spiral, "\nother (XAxis) {\n z=pixel,c=p1:z=sqr(z)+c,|z|<=4\n}\n", not_found},
      {"same entry", spiral, "\n" + spiral + "\n", found_same},
      {"other formula only", spiral, "\nspiral (xaxis) { z = z*z }\n", found_different},
      {"other formula, then equivalent", spiral,
       "\nspiral (xaxis) { z = z*z }\n\nSPIRAL(xaxis){z=pixel,k=p1:z=sqr(z)+k,|z|<=4}\n",
       found_same},
      {"equivalent, then other formula", spiral,
       "\nspiral(xaxis){z=pixel,k=p1:z=sqr(z)+k,|z|<=4}\nspiral(xaxis){z=z}\n", found_same},
      {"same formula, other paren text", spiral,
       "\nspiral (yaxis) {z=pixel,c=p1:z=sqr(z)+c,|z|<=4}\n", found_different},
      {"same formula, no paren text", spiral, "\nspiral {z=pixel,c=p1:z=sqr(z)+c,|z|<=4}\n",
       found_different},
      {"paren text in other case and blanks", spiral,
       "\nspiral ( x AXIS ) {z=pixel,c=p1:z=sqr(z)+c,|z|<=4}\n", found_same},
      {"layout, comments, case, variable names", spiral,
       "\nSPIRAL(XAXIS) { ; stored\n\n  Z=PIXEL\n  Q=P1: Z=SQR(Z)+Q ; step\n\n  |Z|<=4\n  ;SOURCE: "
       "a.frm\n}\n",
       found_same},
      {"other paren text and other formula", spiral, "\nspiral (yaxis) { z=1 }\n", found_different},
      {"names agreeing in 18 characters", "abcdefghijklmnopqrST { z=1 }",
       "\nABCDEFGHIJKLMNOPQRxyz { z=1 }\n", found_same},
      {"after a comment block", spiral,
       "\ncomment { spiral (xaxis) notes }\n\nspiral(xaxis){z=pixel,c=p1:z=sqr(z)+c,|z|<=4}\n",
       found_same},
      {"entries on the closing-brace line", spiral,
       "\na { z } spiral(xaxis){z=pixel,c=p1:z=sqr(z)+c,|z|<=4} b { z }\n", found_same},
      {"stored body over 8190, name on its brace line", "spiral { z=1 }",
       "\nspiral {" + big + "} spiral { z = 1 }\n", found_same},
      {"filed body over 8190", "spiral {" + big + "}", "\nspiral { " + big + " ; tag\n}\n",
       found_same},
      {"bodies agreeing in 8190 characters", "spiral {" + big + "a}", "\nspiral {" + big + "b}\n",
       found_same},
      {"body that differs at 8190", "spiral {" + std::string(8189, 'x') + "+}",
       "\nspiral {" + std::string(8189, 'x') + "-}\n", found_different},
      {"CR LF form file", spiral,
       "\r\nspiral (xaxis) {\r\n z=pixel,c=p1:z=sqr(z)+c,|z|<=4\r\n}\r\n", found_same},
  };
  // A new Workbench for each case keeps files and error text from carrying over.
  for (const Case& c : cases) {
    Workbench bench;
    EXPECT_EQ(lookup(bench, c.input, c.form, c.what), c.expected) << c.what;
  }
}

TEST(EntryLookup, TwiceInARow) {
  // The three forms give found_same, found_different and not_found. The first call leaves the form
  // file after a match or at its end, so the second agrees only if it rewinds that file and seeks
  // the input again.
  for (const char* form : {"\nspiral { z=1 }\n", "\nspiral { z=2 }\n", "\nother { z=1 }\n"}) {
    Workbench bench;
    TextStream& in = bench.open("in.frm", "spiral { z = 1 }\n");
    TextStream& ff = bench.open("_s.frm", form, OpenMode::append_read);
    entry_record rec;
    ASSERT_EQ(find_next_entry(bench.diag, in, rec, nullptr, false), 1);
    const auto first = lookup_entry(bench.diag, ff, in, rec.name, rec.paren_text, rec.start_pos);
    const auto second = lookup_entry(bench.diag, ff, in, rec.name, rec.paren_text, rec.start_pos);
    EXPECT_EQ(first, second) << form;
  }
}

TEST(EntryLookup, ParModeInput) {
  // An entry from a parameter file starts after its frm: prefix.
  Workbench bench;
  TextStream& in = bench.open("in.par", "set {\n center=0/0\n}\nfrm:Spiral { z = 1 }\nx {}\n");
  TextStream& ff = bench.open("_s.frm", "\nSpiral { z=1 }\n", OpenMode::append_read);
  entry_record rec;
  // start_pos lies after the colon, so the text read from there looks like an entry in a formula
  // file and can match the stored one.
  ASSERT_EQ(find_next_entry(bench.diag, in, rec, nullptr, true), 1);
  EXPECT_EQ(lookup_entry(bench.diag, ff, in, rec.name, rec.paren_text, rec.start_pos), found_same);
  // The scan resumes after Spiral's closing brace; x {} has no frm: prefix, so nothing more is
  // found.
  EXPECT_EQ(find_next_entry(bench.diag, in, rec, nullptr, true), 0);
}

TEST(EntryLookup, FailedSeeks) {
  const std::string message = testing::kReadWriteError;
  {
    // Rewinding the form file: it stands beyond its first buffer.
    Workbench bench;
    TextStream& in = bench.open("in.frm", "spiral { z=1 }\n");
    TextStream& ff = bench.open("_s.frm", std::string(70000, ';') + "\n", OpenMode::append_read);
    // Moves away from the start before the fault is set, so the seek that fails is the lookup's
    // rewind and not this one.
    ASSERT_TRUE(ff.seek_end());
    bench.fail_nth(Call::seek);
    try {
      // The rewind is the lookup's first step, so the name, paren text and position given here are
      // never used.
      lookup_entry(bench.diag, ff, in, formula_test::short_text("spiral"), ShortText{}, 0);
      ADD_FAILURE() << "no failure";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(bench.err(), message);
  }
  {
    // Seeking the input to the entry being filed.
    Workbench bench;
    TextStream& in = bench.open("in.frm", "a { z=2 }\nspiral { z=1 }\n");
    TextStream& ff = bench.open("_s.frm", "spiral { z=1 }\n", OpenMode::append_read);
    bench.fail_nth(Call::seek);
    try {
      // Position 10 is where spiral begins: the first line has nine characters and a line end.
      lookup_entry(bench.diag, ff, in, formula_test::short_text("spiral"), ShortText{}, 10);
      ADD_FAILURE() << "no failure";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(bench.err(), message);
  }
}

}  // namespace
}  // namespace tessera
