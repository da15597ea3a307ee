/*
 * Checks tag_line_names on single lines, then reconstruct_file from end to end on a virtual
 * platform. The end-to-end tests set up form files, run the helper reconstruct, and compare the
 * returned count or exit code, the text on standard error and the bytes of reconstr.frm. Expected
 * output is put together from shared helpers for headers and copied entries, written with bare
 * line feeds and passed through crlf. A VirtualPlatform carries its files from one run to the
 * next, so the tests of appending reuse one, while loops over cases make a fresh one for each
 * case.
 */
#include "maintenance/reconstruction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "platform/virtual_platform.h"
#include "run/run_context.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera {
namespace {

using testing::copied_entry;
using testing::crlf;
using testing::kBadExtension;
using testing::reconstruction_header;
using testing::tagged_entry;

using ::testing::StartsWith;

// A literal's bytes, NULs included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // The array length N counts the closing NUL, so N - 1 keeps just the written characters.
  // Building from the pointer alone would stop at the first NUL inside the text.
  return std::string(text, N - 1);
}

// A run that ends in ProgramExit leaves count at -1, and one that returns leaves code at -1, so a
// test can tell a refusal from a search that found 0 entries.
struct Outcome {
  int code;  // -1 when reconstruct_file returned
  std::int64_t count;
};

// Each call builds its own RunContext, so two calls on one platform act as two runs that share
// only what the platform holds.
Outcome reconstruct(VirtualPlatform& vp, std::string_view name, bool debug = false) {
  RunContext ctx(vp, {"tessera"});
  ctx.diag.debug_mode = debug;
  Outcome o{-1, -1};
  try {
    o.count = reconstruct_file(ctx.platform, ctx.diag, name);
  } catch (const ProgramExit& e) {
    o.code = e.code;
  }
  // Standard error may still sit in the console's buffer, after a ProgramExit as well; without
  // this flush vp.err could be short when the test compares it.
  ctx.console.flush_all();
  return o;
}

TEST(TagLineNames, ThreeConditionsOnTheFirstOccurrence) {
  struct Case {
    std::string_view line;
    bool match;
  };
  // Positions count from 0: in "  ;SOURCE: foo.frm" the mark fills 2 to 9 and the name starts at
  // 11, behind the blank at 10. The name is searched from index 8, so " foo.frm;SOURCE: bar", with
  // its name at 1, fails. The line with a NUL needs its length of 21 spelled out, as a view made
  // from the bare literal would end at the NUL.
  const Case cases[] = {
      {"  ;SOURCE: foo.frm\n", true},
      {"  ;SOURCE: c:\\frm\\foo.frm\n", true},
      {"  ;SOURCE: c:foo.frm\n", true},
      {"  ;SOURCE: sub/foo.frm\n", true},
      {";SOURCE:foo.frm\n", true},  // found at index 8, after the colon
      {"  ;SOURCE: myfoo.frm\n", false},
      {"  ;SOURCE: FOO.FRM\n", false},  // exact case
      {"  ;source: foo.frm\n", false},  // the mark is exact case too
      {"  ; SOURCE: foo.frm\n", false},
      {"  ;SOURCE: foo.frmx\n", true},           // only what precedes the name counts
      {"  ;SOURCE: xfoo.frm foo.frm\n", false},  // first occurrence only
      {"  ;SOURCE: foo.frm xfoo.frm\n", true},
      {" foo.frm;SOURCE: bar\n", false},  // before the ninth character
      {"foo.frm ;SOURCE:\n", false},
      {"  ;SOURCE: a.frm\n  ;SOURCE: foo.frm\n", true},
      {"  just foo.frm\n", false},
      {"  ;SOURCE:\tfoo.frm\n", true},  // a tab is a blank like a space
      {"  ;SOURCE: x\tfoo.frm\n", true},
      {"  ;SOURCE: x\vfoo.frm\n", false},  // other control characters are not
      {"  ;SOURCE: x\ffoo.frm\n", false},
      {"  ;SOURCE:\rfoo.frm\n", false},
      {std::string_view("  ;SOURCE: \0 foo.frm\n", 21), true},  // NUL is ordinary
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tag_line_names(c.line, "foo.frm"), c.match) << c.line;
}

// The name must end in the extension: ".frm" in a directory part, as in c:\d.frm\foo, or before a
// further suffix, as in foo.frm.bak, does not count.
TEST(Reconstruction, ExtensionTestsOnTheWholeName) {
  const char* names[] = {"foo",         "foo.frms",    "foo.fr",
                         "foo.txt",     "foo.",        "c:\\d.frm\\foo",
                         "sub.par/foo", "foo.frm.bak", "foo.f.m"};
  for (const char* name : names) {
    VirtualPlatform vp;
    // For the name "foo" this entry's tag would match, so only the extension can be the reason for
    // the refusal.
    vp.set_file("_f.frm", tagged_entry("f1", "foo"));
    Outcome o = reconstruct(vp, name);
    EXPECT_EQ(o.code, 1) << name;
    EXPECT_EQ(vp.err, kBadExtension) << name;
    // The name is checked before reconstr.frm is opened, so a refusal leaves no empty file behind.
    EXPECT_FALSE(vp.exists("reconstr.frm")) << name;
  }
}

TEST(Reconstruction, ExtensionMessageInDebugModeAddsTheReference) {
  VirtualPlatform vp;
  vp.set_file("reconstr.frm", "kept\n");
  Outcome o = reconstruct(vp, "foo.txt", true);
  EXPECT_EQ(o.code, 1);
  // Only the start is compared, so the test does not hang on what follows "See line ".
  EXPECT_THAT(vp.err, StartsWith(std::string(kBadExtension) + "\nProgrammer reference: See line "));
  EXPECT_EQ(vp.file("reconstr.frm"), "kept\n");
}

// ".frm" with nothing before it passes, and in a.b.par the last extension decides. With no form
// files set up the search finds 0 entries, and the empty standard error shows that a bare name
// draws no path note.
TEST(Reconstruction, AcceptedExtensions) {
  for (const char* name : {"foo.frm", "foo.par", ".frm", "a.b.par"}) {
    VirtualPlatform vp;
    Outcome o = reconstruct(vp, name);
    EXPECT_EQ(o.code, -1) << name;
    EXPECT_EQ(o.count, 0) << name;
    EXPECT_EQ(vp.err, "") << name;
  }
}

TEST(Reconstruction, PathNoteAndBaseName) {
  struct Case {
    std::string_view name;
    bool note;
  };
  // A drive letter alone is enough for the note: c:foo.frm holds no slash. Whatever the path, the
  // header and the search use just foo.frm, so f1 is copied and f2 is not.
  const Case cases[] = {
      {"foo.frm", false},    {"c:\\fractint\\foo.frm", true}, {"c:foo.frm", true},
      {"sub/foo.frm", true}, {"/home/me/frm/foo.frm", true},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_f.frm", tagged_entry("f1", "foo.frm") + tagged_entry("f2", "bar.frm"));
    Outcome o = reconstruct(vp, c.name);
    EXPECT_EQ(o.count, 1) << c.name;
    EXPECT_EQ(vp.err, c.note ? testing::kPathNote : "") << c.name;
    EXPECT_EQ(vp.file("reconstr.frm"),
              crlf(reconstruction_header("foo.frm") + copied_entry("f1", "foo.frm")))
        << c.name;
  }
}

TEST(Reconstruction, MatchesTheTagsOfTheFileWhateverTheirPath) {
  VirtualPlatform vp;
  // Four of the seven entries match. f2 fails because "y" stands before the name, f4 because case
  // counts, and f7 because it has no tag line.
  vp.set_file("_f.frm", tagged_entry("f1", "foo.frm") + tagged_entry("f2", "myfoo.frm") +
                            tagged_entry("f3", "c:\\frm\\foo.frm") + tagged_entry("f4", "FOO.FRM") +
                            tagged_entry("f5", "c:foo.frm") + tagged_entry("f6", "sub/foo.frm") +
                            "\nf7 { no tag }\n");
  Outcome o = reconstruct(vp, "foo.frm");
  EXPECT_EQ(o.count, 4);
  EXPECT_EQ(vp.file("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") + copied_entry("f1", "foo.frm") +
                 copied_entry("f3", "c:\\frm\\foo.frm") + copied_entry("f5", "c:foo.frm") +
                 copied_entry("f6", "sub/foo.frm")));
  // Entries are copied, not moved: the form file must come out byte for byte as it went in.
  EXPECT_EQ(vp.file("_f.frm"), tagged_entry("f1", "foo.frm") + tagged_entry("f2", "myfoo.frm") +
                                   tagged_entry("f3", "c:\\frm\\foo.frm") +
                                   tagged_entry("f4", "FOO.FRM") + tagged_entry("f5", "c:foo.frm") +
                                   tagged_entry("f6", "sub/foo.frm") + "\nf7 { no tag }\n");
}

TEST(Reconstruction, NothingFoundAppendsTheHeaderAlone) {
  VirtualPlatform vp;
  Outcome o = reconstruct(vp, "foo.frm");
  EXPECT_EQ(o.count, 0);
  EXPECT_EQ(vp.file("reconstr.frm"), crlf(reconstruction_header("foo.frm")));
  // The first run had no form file to search; this one has an entry with another file's tag. Both
  // write a header, the second after the first.
  vp.set_file("_a.frm", tagged_entry("a1", "bar.frm"));
  o = reconstruct(vp, "foo.frm");
  EXPECT_EQ(o.count, 0);
  EXPECT_EQ(vp.file("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") + reconstruction_header("foo.frm")));
}

TEST(Reconstruction, TwoRunsAppendTwoSections) {
  VirtualPlatform vp;
  vp.set_file("reconstr.frm", "earlier\r\n");
  vp.set_file("_a.frm", tagged_entry("a1", "foo.frm") + tagged_entry("a2", "bar.frm"));
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 1);
  EXPECT_EQ(reconstruct(vp, "bar.frm").count, 1);
  EXPECT_EQ(vp.file("reconstr.frm"),
            "earlier\r\n" + crlf(reconstruction_header("foo.frm") + copied_entry("a1", "foo.frm") +
                                 reconstruction_header("bar.frm") + copied_entry("a2", "bar.frm")));
}

TEST(Reconstruction, EntryWithTwoMatchingTagLinesIsCopiedOnce) {
  VirtualPlatform vp;
  // Both tag lines pass the test, so a copy made for each match would give a count of 2. The copy
  // has one more line end after the brace's line.
  const std::string entry = "\ntwice { z=1\n  ;SOURCE: foo.frm\n  ;SOURCE: c:foo.frm\n}\n";
  vp.set_file("_t.frm", entry);
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 1);
  EXPECT_EQ(vp.file("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") +
                 "\ntwice { z=1\n  ;SOURCE: foo.frm\n  ;SOURCE: c:foo.frm\n}\n\n"));
}

TEST(Reconstruction, SearchesEveryFormFileInByteOrderButNoForeignOne) {
  VirtualPlatform vp;
  // The files are set up in another order than the expected one. In bytes "." comes before "_", so
  // _a.frm precedes _a_dup.frm; _extra.frm, _m.frm and _vk3_dup.frm follow. _mine.frm and _A.frm
  // hold matching tags but do not count as form files here, which leaves 5 of 7.
  vp.set_file("_m.frm", tagged_entry("m1", "foo.frm"));
  vp.set_file("_a_dup.frm", tagged_entry("a2", "foo.frm"));
  vp.set_file("_a.frm", tagged_entry("a1", "foo.frm"));
  vp.set_file("_extra.frm", tagged_entry("x1", "foo.frm"));
  vp.set_file("_mine.frm", tagged_entry("mine", "foo.frm"));
  vp.set_file("_A.frm", tagged_entry("upper", "foo.frm"));
  vp.set_file("_vk3_dup.frm", tagged_entry("v1", "foo.frm"));
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 5);
  EXPECT_EQ(vp.file("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") + copied_entry("a1", "foo.frm") +
                 copied_entry("a2", "foo.frm") + copied_entry("x1", "foo.frm") +
                 copied_entry("m1", "foo.frm") + copied_entry("v1", "foo.frm")));
  EXPECT_EQ(vp.open_files, 0);
}

TEST(Reconstruction, WhereCaseIsIgnoredAnUpperCaseNameIsSearched) {
  VirtualPlatform vp;
  vp.ignore_case = true;  // as on Windows
  // _A.frm now stands for the form file _a.frm, while _Mine.frm is foreign in either case, so 1
  // entry is found.
  vp.set_file("_A.frm", tagged_entry("a1", "foo.frm"));
  vp.set_file("_Mine.frm", tagged_entry("m1", "foo.frm"));
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 1);
  EXPECT_EQ(vp.file("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") + copied_entry("a1", "foo.frm")));
}

TEST(Reconstruction, EntriesWithinAFileInTheirOrderAndCommentsPassedOver) {
  VirtualPlatform vp;
  // zb stays ahead of za because the file's order is kept, not the order of names. The comment
  // block and the line that starts with ";" hold the same tag, yet add nothing to the count.
  vp.set_file("_z.frm", tagged_entry("zb", "foo.frm") + "comment { ;SOURCE: foo.frm\n}\n" +
                            "; ;SOURCE: foo.frm remark\n" + tagged_entry("za", "foo.frm"));
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 2);
  EXPECT_EQ(vp.file("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") + copied_entry("zb", "foo.frm") +
                 copied_entry("za", "foo.frm")));
}

TEST(Reconstruction, LinesAreTestedInPiecesOf999Characters) {
  // The tag line "  ;SOURCE: " + x's + " foo.frm": with 980 x's the name ends
  // the first 999-character piece; with 981 it is cut by the piece's end.
  for (int xs : {980, 981}) {
    VirtualPlatform vp;
    // The 11 characters before the x's and the 8 of " foo.frm" give 11 + 980 + 8 = 999; one more x
    // pushes the final "m" into the next piece, and neither piece then holds the whole name.
    std::string tag = std::string(static_cast<std::size_t>(xs), 'x') + " foo.frm";
    vp.set_file("_l.frm", tagged_entry("long", tag));
    EXPECT_EQ(reconstruct(vp, "foo.frm").count, xs == 980 ? 1 : 0) << xs;
  }
  // A second piece is tested as a line of its own.
  VirtualPlatform vp;
  // The 13 characters of "split { z=1 ;" and 986 y's fill the first piece. The second starts with
  // the last 12 y's, so its mark is at index 12 and its name at 21, past the ninth character.
  std::string entry = "\nsplit { z=1 ;" + std::string(998, 'y') + ";SOURCE: foo.frm\n}\n";
  vp.set_file("_s.frm", entry);
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 1);
  EXPECT_EQ(vp.file("reconstr.frm"), crlf(reconstruction_header("foo.frm") + entry + "\n"));
}

TEST(Reconstruction, TheLineOfTheClosingBraceIsReadWhole) {
  // Text after the closing brace on its line belongs to the last line read
  // for that entry, so a tag there counts; the copy leaves it out.
  VirtualPlatform vp;
  // The tag counts for a1 and not for a2 on the next line, so 1 entry is copied.
  vp.set_file("_a.frm", "a1 { z=1 } ;SOURCE: foo.frm\na2 { z=2 }\n");
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 1);
  EXPECT_EQ(vp.file("reconstr.frm"), crlf(reconstruction_header("foo.frm") + "\na1 { z=1 }\n\n"));
}

TEST(Reconstruction, LinesWithCarriageReturnsAndNuls) {
  VirtualPlatform vp;
  // The input's CR LF ends come out without a doubled carriage return, and the NUL is copied like
  // other characters. Both sides need bytes() to keep that NUL.
  vp.set_file("_n.frm", bytes("\r\nn1 { z=\0 \r\n  ;SOURCE: foo.frm\r\n}\r\n"));
  EXPECT_EQ(reconstruct(vp, "foo.frm").count, 1);
  EXPECT_EQ(vp.file("reconstr.frm"), crlf(reconstruction_header("foo.frm") +
                                          bytes("\nn1 { z=\0 \n  ;SOURCE: foo.frm\n}\n\n")));
}

TEST(Reconstruction, Failures) {
  const std::string io = ": Input/output error\n";
  struct Case {
    const char* what;
    Call call;
    int nth;
    std::string message;
  };
  // nth counts calls of one kind. reconstr.frm is opened first and closed last, so it is open 1
  // and close 2, with _a.frm as open 2 and close 1 between them.
  const Case cases[] = {
      {"list the form files", Call::list, 1, testing::listing_error("Input/output error")},
      {"open reconstr.frm", Call::open, 1, "\nCould not open reconstr.frm" + io},
      {"open a form file", Call::open, 2, "\nCould not open _a.frm" + io},
      {"close a form file", Call::close, 1, "\nCould not close _a.frm" + io},
      {"close reconstr.frm", Call::close, 2, "\nCould not close reconstr.frm" + io},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_a.frm", tagged_entry("a1", "foo.frm"));
    vp.fail_only = c.call;
    vp.fail_at = c.nth;
    EXPECT_EQ(reconstruct(vp, "foo.frm").code, 1) << c.what;
    EXPECT_EQ(vp.err, c.message) << c.what;
    EXPECT_EQ(vp.file("_a.frm"), tagged_entry("a1", "foo.frm")) << c.what;
    // The listing comes before reconstr.frm is opened, so a failed listing must not create it.
    if (c.call == Call::list) {
      EXPECT_FALSE(vp.exists("reconstr.frm")) << c.what;  // no section that finds nothing
    }
  }
}

}  // namespace
}  // namespace tessera
