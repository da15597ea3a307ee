// The main job end to end: the real binary in a scratch directory with a
// frozen clock; standard output, standard error, exit code and every file
// compared byte for byte.
//
// At the end of every run the changed form files are rewritten in
// alphabetical order, so a form file as these tests expect it is the sorted
// form: one line end, then for each entry in order of name a line end, its
// text up to its closing brace (tag line included) and "}" with an empty line.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/expected_output.h"

namespace tessera::testing {
namespace {

// The two progress lines of an entry that is added, the one of a skipped one.
std::string added(const std::string& base, long total, long added_before) {
  return progress(base, total, added_before) + progress(base, total, added_before + 1);
}

// The alphabetiser's heading with one mark per "_*.frm" file (the frozen
// date is not in November), then the elapsed time of a frozen clock.
std::string closing(int form_files_present) {
  return kAlphabetizeHeading + marks(form_files_present) + kElapsedZero;
}

// A form file in sorted form from its entries' texts, each up to (not
// including) its closing brace, with LF line ends.
std::string sorted_form(const std::vector<std::string>& entries) {
  std::string text = "\n";
  for (const auto& e : entries) text += "\n" + e + "}\n\n";
  return crlf(text);
}

// An entry's text with its tag line, as the sorting run leaves it.
std::string tagged(const std::string& text, const std::string& tag) { return text + tag_line(tag); }

// A line of the run log's body.
std::string log_line(const std::string& formula, const std::string& disposition,
                     const std::string& form_file) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "        %18s    %s%s\n", formula.c_str(), disposition.c_str(),
                form_file.c_str());
  return crlf(buf);
}

using Files = std::map<std::string, std::string>;

// The scratch directory's files after the run: the inputs plus `more`.
Files with(Files inputs, const Files& more) {
  for (const auto& [k, v] : more) inputs[k] = v;
  return inputs;
}

TEST(SortingRunE2E, PassedOverArgumentsAreNotCounted) {
  ScratchDir dir;
  const Files inputs = {{"notes.txt", "Alpha { z=1 }\n"},
                        {"a.fr", "Alpha { z=1 }\n"},
                        {"a.frmx", "Alpha { z=1 }\n"},
                        {"_x.par", "frm:Alpha { z=1 }\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  dir.write("sub/_a.frm", "Alpha { z=1 }\n");
  RunResult r = run_tessera(dir, {"notes.txt", "a.fr", "a.frmx", "_x.par", "sub/_a.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(0, 0, 0, 0, 0));
  EXPECT_EQ(r.err, kBanner + closing(0));
  EXPECT_EQ(dir.snapshot(), inputs);
}

TEST(SortingRunE2E, UpperCaseNamesAreTakenAndOpenedAsTyped) {
  ScratchDir dir;
  const Files inputs = {{"A.FRM", "Zeta (XAXIS) {\n z = sqr(z) + c\n}\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  dir.write("Sub/B.Par", "frm:Beta {\n z=z^3\n}\n");
  RunResult r = run_tessera(dir, {"A.FRM", "Sub/B.Par"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(2, 2, 0, 0, 2));
  EXPECT_EQ(r.err, kBanner + added("a.frm", 1, 0) + added("b.par", 2, 1) + closing(2));
  EXPECT_EQ(
      dir.snapshot(),
      with(inputs, {{"_z.frm", sorted_form({tagged("Zeta (XAXIS) {\n z = sqr(z) + c\n", "a.frm")})},
                    {"_b.frm", sorted_form({tagged("Beta {\n z=z^3\n", "sub/b.par")})}}));
}

TEST(SortingRunE2E, InputWithoutEntriesIsCountedWithoutProgress) {
  ScratchDir dir;
  const Files inputs = {
      {"empty.frm",
       "; only remarks here\ncomment {\n Alpha is kept elsewhere\n}\nNoBrace\n{ z=2 }\n"},
      {"nothing.par", "Set1 {\n reset=2004 type=mandel\n}\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"empty.frm", "nothing.par"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(2, 0, 0, 0, 0));
  EXPECT_EQ(r.err, kBanner + closing(0));
  EXPECT_EQ(dir.snapshot(), inputs);
}

TEST(SortingRunE2E, SameFileTwiceSkipsEverythingTheSecondTime) {
  ScratchDir dir;
  const Files inputs = {{"a.frm", "Alpha { z=1 }\nalpha { z=2 }\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"a.frm", "a.frm", "/h-"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(2, 1, 1, 2, 4));
  EXPECT_EQ(r.err, kBanner + added("a.frm", 1, 0) + added("a.frm", 2, 1) + progress("a.frm", 3, 2) +
                       progress("a.frm", 4, 2) + closing(2) +
                       " (See tessera.log for processing details)\n");
  Files files = dir.snapshot();
  std::string log = files["tessera.log"];
  files.erase("tessera.log");
  EXPECT_EQ(files,
            with(inputs, {{"_a.frm", sorted_form({tagged("Alpha { z=1 \n", "a.frm")})},
                          {"_a_dup.frm", sorted_form({tagged("alpha { z=2 \n", "a.frm")})}}));
  // The entry found in the twin is listed as skipped naming the twin.
  EXPECT_NE(log.find(log_line("alpha", kLogSkipped, "_a.frm")), std::string::npos) << log;
  EXPECT_NE(log.find(log_line("alpha", kLogSkipped, "_a_dup.frm")), std::string::npos) << log;
}

TEST(SortingRunE2E, SameEntryTwiceInOneFile) {
  ScratchDir dir;
  const Files inputs = {{"m.frm",
                         "Mandel (xaxis) {\n z=0:\n z=z*z+pixel\n |z|<4\n}\n"
                         "MANDEL (X AXIS) {\n Z = 0 :\n z=z*z + pixel ; a remark\n |Z|<4 }\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"m.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(1, 1, 0, 1, 2));
  EXPECT_EQ(r.err, kBanner + added("m.frm", 1, 0) + progress("m.frm", 2, 1) + closing(1));
  EXPECT_EQ(
      dir.snapshot(),
      with(inputs,
           {{"_m.frm",
             sorted_form({tagged("Mandel (xaxis) {\n z=0:\n z=z*z+pixel\n |z|<4\n", "m.frm")})}}));
}

TEST(SortingRunE2E, FourEntryDuplicateSequence) {
  ScratchDir dir;
  const Files inputs = {{"s.frm",
                         "Spiral { z=1 }\n"
                         "spiral { z=2 }\n"
                         "SPIRAL { z=3 }\n"
                         "Spiral {\n  z = 2\n}\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"s.frm", "/h"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(1, 1, 2, 1, 4));
  EXPECT_EQ(r.err, kBanner + added("s.frm", 1, 0) + added("s.frm", 2, 1) + added("s.frm", 3, 2) +
                       progress("s.frm", 4, 3) + closing(2) +
                       " (See tessera.log for processing details)\n");
  Files files = dir.snapshot();
  std::string log = files["tessera.log"];
  files.erase("tessera.log");
  EXPECT_EQ(files,
            with(inputs, {{"_s.frm", sorted_form({tagged("Spiral { z=1 \n", "s.frm")})},
                          {"_s_dup.frm", sorted_form({tagged("spiral { z=2 \n", "s.frm"),
                                                      tagged("SPIRAL { z=3 \n", "s.frm")})}}));
  EXPECT_NE(log.find(log_line("spiral", kLogWritten, "_s.frm") +
                     log_line("spiral", kLogWritten, "_s_dup.frm") +
                     log_line("spiral", kLogWritten, "_s_dup.frm") +
                     log_line("spiral", kLogSkipped, "_s_dup.frm")),
            std::string::npos)
      << log;
}

TEST(SortingRunE2E, RoutingByName) {
  ScratchDir dir;
  const Files inputs = {{"r.frm",
                         "vaskx { z=2 }\n"
                         "vask { z=1 }\n"
                         "vask12 { z=3 }\n"
                         "vas { z=4 }\n"
                         "9lives { z=5 }\n"
                         "$home { z=6 }\n"
                         "Vask7 { z=7 }\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"r.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(1, 7, 0, 0, 7));
  std::string progress_lines;
  for (long i = 0; i < 7; ++i) progress_lines += added("r.frm", i + 1, i);
  EXPECT_EQ(r.err, kBanner + progress_lines + closing(6));
  EXPECT_EQ(dir.snapshot(),
            with(inputs, {{"_vk.frm", sorted_form({tagged("vask { z=1 \n", "r.frm"),
                                                   tagged("vaskx { z=2 \n", "r.frm")})},
                          {"_vk1.frm", sorted_form({tagged("vask12 { z=3 \n", "r.frm")})},
                          {"_vk7.frm", sorted_form({tagged("Vask7 { z=7 \n", "r.frm")})},
                          {"_v.frm", sorted_form({tagged("vas { z=4 \n", "r.frm")})},
                          {"_num.frm", sorted_form({tagged("9lives { z=5 \n", "r.frm")})},
                          {"_chr.frm", sorted_form({tagged("$home { z=6 \n", "r.frm")})}}));
}

TEST(SortingRunE2E, EveryTagLineShape) {
  ScratchDir dir;
  const Files inputs = {{"tags.frm",
                         "a1 {\n z=1\n}\n"                         // brace alone
                         "a2 { z=2 }\n"                            // brace after text
                         "a3 {\n  z=3\n  }\n"                      // brace indented
                         "a4 {}\n"                                 // empty body
                         "a5 {\n z=5\n ; last line a remark\n}\n"  // last line a comment
                         "a6 { z=6 ; } is no end\n }\n"            // "}" in a comment
                         "a7 {\n z=7\n} ; not copied\n"            // text after the brace
                         "  a8 junk (X Y) tail {\tz=8\t}\n"}};     // header kept whole
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"tags.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(1, 8, 0, 0, 8));
  std::string progress_lines;
  for (long i = 0; i < 8; ++i) progress_lines += added("tags.frm", i + 1, i);
  EXPECT_EQ(r.err, kBanner + progress_lines + closing(1));
  EXPECT_EQ(dir.snapshot(),
            with(inputs, {{"_a.frm", sorted_form({
                                         "a1 {\n z=1\n  ;SOURCE: tags.frm\n",
                                         "a2 { z=2 \n  ;SOURCE: tags.frm\n",
                                         "a3 {\n  z=3\n    ;SOURCE: tags.frm\n",
                                         "a4 {\n  ;SOURCE: tags.frm\n",
                                         "a5 {\n z=5\n ; last line a remark\n  ;SOURCE: tags.frm\n",
                                         "a6 { z=6 ; } is no end\n   ;SOURCE: tags.frm\n",
                                         "a7 {\n z=7\n  ;SOURCE: tags.frm\n",
                                         "  a8 junk (X Y) tail {\tz=8\t\n  ;SOURCE: tags.frm\n",
                                     })}}));
}

TEST(SortingRunE2E, BangFormFileNamesGetNoNewTagLines) {
  ScratchDir dir;
  const Files inputs = {
      {"!a.frm", "Alpha {\n z=1\n  ;SOURCE: old.frm\n}\nAbc { z=2 }\n"},
      {"!abc.frm", "Acorn { z=3 }\n"},
  };
  for (const auto& [k, v] : inputs) dir.write(k, v);
  dir.write("lib/!N.FRM", "1up { z=4 }\n");
  RunResult r = run_tessera(dir, {"!a.frm", "!abc.frm", "lib/!N.FRM"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(3, 4, 0, 0, 4));
  EXPECT_EQ(r.err, kBanner + added("!a.frm", 1, 0) + added("!a.frm", 2, 1) +
                       added("!abc.frm", 3, 2) + added("!n.frm", 4, 3) + closing(2));
  EXPECT_EQ(
      dir.snapshot(),
      with(inputs, {{"_a.frm", sorted_form({"Abc { z=2 ", "Acorn { z=3 \n  ;SOURCE: !abc.frm\n",
                                            "Alpha {\n z=1\n  ;SOURCE: old.frm\n"})},
                    {"_num.frm", sorted_form({"1up { z=4 "})}}));
}

TEST(SortingRunE2E, ParameterFileEntriesLoseTheirPrefix) {
  ScratchDir dir;
  const Files inputs = {{"p.par",
                         "Set1 {\n reset=2004 type=formula formulafile=p.par formulaname=Spiral\n"
                         " frm:NotOne { z=0 }\n}\n"
                         "frm:Spiral {\n z=pixel:\n z=z*z+c\n |z|<4\n}\n"
                         "FRM:Tiny(yaxis) { z=1 }\n"
                         "Set2 { frm:Hidden { z=2 } }\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"p.par"});
  EXPECT_EQ(r.exit_code, 0);
  // NotOne sits in a parameter set's body, yet its line is a frm: header of
  // its own; Set2's line is no header, so Hidden is not found.
  EXPECT_EQ(r.out, run_summary(1, 3, 0, 0, 3));
  EXPECT_EQ(r.err, kBanner + added("p.par", 1, 0) + added("p.par", 2, 1) + added("p.par", 3, 2) +
                       closing(3));
  EXPECT_EQ(dir.snapshot(),
            with(inputs, {{"_n.frm", sorted_form({"NotOne { z=0 \n  ;SOURCE: p.par\n"})},
                          {"_s.frm", sorted_form({"Spiral {\n z=pixel:\n z=z*z+c\n |z|<4\n"
                                                  "  ;SOURCE: p.par\n"})},
                          {"_t.frm", sorted_form({"Tiny(yaxis) { z=1 \n  ;SOURCE: p.par\n"})}}));
}

TEST(SortingRunE2E, MissingInputEndsTheRunAndKeepsWhatWasFiled) {
  ScratchDir dir;
  const Files inputs = {{"a.frm", "Alpha { z=1 }\n"}};
  for (const auto& [k, v] : inputs) dir.write(k, v);
  RunResult r = run_tessera(dir, {"a.frm", "Missing.FRM", "a.frm"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + added("a.frm", 1, 0) +
                       "\nCould not open Missing.FRM: No such file or directory\n");
  // No alphabetising happened: the entry is as the writer appended it, and
  // the pending list names its file for the next run to sort.
  EXPECT_EQ(dir.snapshot(), with(inputs, {{"_a.frm", crlf("\nAlpha { z=1 \n  ;SOURCE: a.frm\n}\n")},
                                          {"tessera.pnd", "_a.frm\r\n"}}));
}

TEST(SortingRunE2E, PatternThatMatchedNothingArrivesAsTyped) {
  ScratchDir dir;
  RunResult r = run_tessera(dir, {"*.frm", "/dquip"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with(
      kBanner +
      "\nCould not open *.frm: No such file or directory\n\nProgrammer reference: See line "))
      << r.err;
  EXPECT_TRUE(dir.snapshot().empty());
}

TEST(SortingRunE2E, LaterRunAddsToTheCollection) {
  ScratchDir dir;
  dir.write("one.frm", "Beta { z=1 }\n");
  dir.write("two.frm", "beta { z=1 }\nAlpha { z=1 }\nbeta { z=9 }\nBanana { z=2 }\n");
  ASSERT_EQ(run_tessera(dir, {"one.frm"}).exit_code, 0);
  RunResult r = run_tessera(dir, {"two.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(1, 2, 1, 1, 4));
  EXPECT_EQ(r.err, kBanner + progress("two.frm", 1, 0) + added("two.frm", 2, 0) +
                       added("two.frm", 3, 1) + added("two.frm", 4, 2) + closing(3));
  EXPECT_EQ(dir.read("_b.frm"), sorted_form({tagged("Banana { z=2 \n", "two.frm"),
                                             tagged("Beta { z=1 \n", "one.frm")}));
  EXPECT_EQ(dir.read("_a.frm"), sorted_form({tagged("Alpha { z=1 \n", "two.frm")}));
  EXPECT_EQ(dir.read("_b_dup.frm"), sorted_form({tagged("beta { z=9 \n", "two.frm")}));
}

}  // namespace
}  // namespace tessera::testing
