/*
 * Runs the entry writer on in-memory files and compares the bytes that reach the destination. The
 * fixture's copy() loads both files, copies one entry and closes the destination, after which
 * written() shows the result; failing_copy() wraps it for runs that must end with an exit code.
 * Expected texts are mostly spelled with LF and put through crlf(). copy_entry is pinned down case
 * by case, and append_entry_copy is then held to it over generated entries, so a change to the
 * output of one must be matched in the other.
 */
#include "formfiles/entry_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/entry_scanner.h"
#include "platform/memory_file.h"
#include "platform/virtual_platform.h"
#include "run/run_context.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera {
namespace {

using testing::crlf;

// CR LF for every LF, as every file the program writes has it.
struct WriterFixture : ::testing::Test {
  // Must stand before ctx, which is initialised from it: members are constructed in the order they
  // are declared.
  VirtualPlatform platform;
  RunContext ctx{platform, {"tessera"}};

  // Copies the entry that starts at start_pos of source_text into _a.frm
  // (which holds dest_text first) and returns what follows the entry in
  // the source, up to the end of the source.
  std::string copy(const std::string& source_text, std::int64_t start_pos,
                   std::optional<std::string_view> tag, const std::string& dest_text = "") {
    platform.set_file("in.frm", source_text);
    // Replaces what an earlier copy left, so written() shows the latest copy alone.
    platform.set_file("_a.frm", dest_text);
    auto source = TextStream::open(platform, "in.frm", OpenMode::read);
    auto dest = TextStream::open(platform, "_a.frm", OpenMode::append_read);
    EXPECT_TRUE(source && dest);
    copy_entry(ctx.diag, *dest, *source, start_pos, tag);
    // Closing sends out what the stream still buffers; written() reads the file itself.
    EXPECT_TRUE(dest->close());
    std::string rest;
    // Reads on from where copy_entry left the source, which shows that it stopped right after the
    // closing brace.
    for (int c; (c = source->get()) != kEof;) rest += static_cast<char>(c);
    return rest;
  }
  std::string written() const { return platform.file("_a.frm"); }

  // Runs a copy that must fail; returns the exit code and leaves the
  // console output in platform.err.
  int failing_copy(const std::string& source_text, std::int64_t start_pos,
                   std::optional<std::string_view> tag) {
    // Stays -1 if the copy returns normally, so expecting 1 also checks that the run was ended.
    int code = -1;
    try {
      copy(source_text, start_pos, tag);
    } catch (const ProgramExit& e) {
      code = e.code;
    }
    // The message may still sit in the console's buffer, and the tests compare platform.err.
    ctx.console.flush_all();
    return code;
  }
};

constexpr std::string_view kTag = "abc.frm";

TEST_F(WriterFixture, ClosingShapesWithATag) {
  struct Case {
    const char* what;
    std::string source;
    std::string expected;  // with LF line ends
  };
  // Blanks before the closing brace are copied before the brace is seen, and they leave
  // at_line_start true. With "\n  }" the tag line's own two blanks therefore follow the two copied
  // ones, giving four. In "a {}" the flag is still false, so a line end goes out before the tag
  // line. A brace in a comment ends nothing, because the loop after ';' copies through the line
  // end without looking for one.
  const Case cases[] = {
      {"closing brace alone on its line", "a {\n  z=1\n}\n",
       "\na {\n  z=1\n  ;SOURCE: abc.frm\n}\n"},
      {"closing brace after text", "a { z=1 }\n", "\na { z=1 \n  ;SOURCE: abc.frm\n}\n"},
      {"closing brace right after text", "a {\n z=1}\n", "\na {\n z=1\n  ;SOURCE: abc.frm\n}\n"},
      {"closing brace indented by two blanks", "a {\n  z=1\n  }\n",
       "\na {\n  z=1\n    ;SOURCE: abc.frm\n}\n"},
      {"closing brace indented by a tab", "a {\n  z=1\n\t}\n",
       "\na {\n  z=1\n\t  ;SOURCE: abc.frm\n}\n"},
      {"empty body", "a {}\n", "\na {\n  ;SOURCE: abc.frm\n}\n"},
      {"body of blanks only", "a {   }\n", "\na {   \n  ;SOURCE: abc.frm\n}\n"},
      {"last body line a comment", "a {\n z=1\n ; note\n}\n",
       "\na {\n z=1\n ; note\n  ;SOURCE: abc.frm\n}\n"},
      {"comment right after the opening brace", "a { ; note\n z=1\n}\n",
       "\na { ; note\n z=1\n  ;SOURCE: abc.frm\n}\n"},
      {"closing brace inside a comment", "a { z=1 ; } not the end {\n  |z|<4 }\n",
       "\na { z=1 ; } not the end {\n  |z|<4 \n  ;SOURCE: abc.frm\n}\n"},
      {"comment ending the closing line", "a {\n z=1 ;x }\n}\n",
       "\na {\n z=1 ;x }\n  ;SOURCE: abc.frm\n}\n"},
      {"header kept unchanged: leading blanks, gap, paren text, tail",
       "  Name1 junk (Y Axis) more {\n z=1\n}\n",
       "\n  Name1 junk (Y Axis) more {\n z=1\n  ;SOURCE: abc.frm\n}\n"},
      {"header with its brace on the next line keeps that line end", "a (xaxis)\n{ z=1\n}\n",
       "\na (xaxis)\n{ z=1\n  ;SOURCE: abc.frm\n}\n"},
      {"tag lines already present stay as comments", "a {\n z=1\n  ;SOURCE: old.frm\n}\n",
       "\na {\n z=1\n  ;SOURCE: old.frm\n  ;SOURCE: abc.frm\n}\n"},
      {"CR LF source reads like LF", "a {\r\n  z=1\r\n}\r\n",
       "\na {\n  z=1\n  ;SOURCE: abc.frm\n}\n"},
  };
  for (const Case& c : cases) {
    copy(c.source, 0, kTag);
    EXPECT_EQ(written(), crlf(c.expected)) << c.what;
  }
}

TEST_F(WriterFixture, WithoutATagTheClosingBraceKeepsItsPlace) {
  struct Case {
    const char* what;
    std::string source;
    std::string expected;
  };
  // Without a tag no line end is put before the brace: it follows whatever was copied last, and
  // two line ends come after it.
  const Case cases[] = {
      {"brace alone", "a {\n  z=1\n}\n", "\na {\n  z=1\n}\n\n"},
      {"brace indented by two blanks", "a {\n  z=1\n  }\n", "\na {\n  z=1\n  }\n\n"},
      {"brace after text", "a { z=1 }\n", "\na { z=1 }\n\n"},
      {"empty body", "a {}", "\na {}\n\n"},
      {"tag line kept", "a {\n z=1\n  ;SOURCE: c:\\x\\old.frm\n}\n",
       "\na {\n z=1\n  ;SOURCE: c:\\x\\old.frm\n}\n\n"},
  };
  for (const Case& c : cases) {
    copy(c.source, 0, std::nullopt);
    EXPECT_EQ(written(), crlf(c.expected)) << c.what;
  }
}

TEST_F(WriterFixture, NothingAfterTheClosingBraceIsCopiedAndTheSourceStandsThere) {
  EXPECT_EQ(copy("a {\n z=1\n} ; trailing remark\nb { }\n", 0, kTag),
            " ; trailing remark\nb { }\n");
  EXPECT_EQ(written(), crlf("\na {\n z=1\n  ;SOURCE: abc.frm\n}\n"));

  EXPECT_EQ(copy("a { z=1 } b { z=2 }\n", 0, std::nullopt), " b { z=2 }\n");
  EXPECT_EQ(written(), crlf("\na { z=1 }\n\n"));
}

TEST_F(WriterFixture, StartsAtTheGivenPosition) {
  // An entry that begins right after another's closing brace.
  const std::string two = "a { z=1 } b { z=2 }\n";
  // The first entry's brace is byte 8, so 9 is the blank before "b"; that blank belongs to the
  // header and is copied.
  EXPECT_EQ(copy(two, 9, kTag), "\n");
  EXPECT_EQ(written(), crlf("\n b { z=2 \n  ;SOURCE: abc.frm\n}\n"));

  // A parameter-file entry: its recorded start lies after the frm: prefix.
  const std::string par = "Set1 {\n reset=1\n}\nfrm:Spiral (xaxis) {\n z=1\n}\n";
  std::int64_t start = static_cast<std::int64_t>(par.find("Spiral"));
  copy(par, start, kTag);
  EXPECT_EQ(written(), crlf("\nSpiral (xaxis) {\n z=1\n  ;SOURCE: abc.frm\n}\n"));

  // Positions are byte offsets, CRs included.
  const std::string dos = "x {\r\n}\r\ny {\r\n z\r\n}\r\n";
  // 'y' is byte 8 here; it would be 6 if the two CRs before it were not counted.
  copy(dos, static_cast<std::int64_t>(dos.find('y')), kTag);
  EXPECT_EQ(written(), crlf("\ny {\n z\n  ;SOURCE: abc.frm\n}\n"));
}

TEST_F(WriterFixture, AppendsAtTheEndOfTheDestination) {
  // A last line without its line end: the new entry still starts on a line of its own.
  copy("b {\n z=2\n}\n", 0, kTag, "\r\na { z=1 }");
  EXPECT_EQ(written(), "\r\na { z=1 }" + crlf("\nb {\n z=2\n  ;SOURCE: abc.frm\n}\n"));

  // Wherever a lookup left the destination's position.
  platform.set_file("in.frm", "b {\n z=2\n}\n");
  platform.set_file("_a.frm", crlf("\na {\n  ;SOURCE: x.frm\n}\n"));
  auto source = TextStream::open(platform, "in.frm", OpenMode::read);
  auto dest = TextStream::open(platform, "_a.frm", OpenMode::append_read);
  ASSERT_TRUE(source && dest);
  // Two reads move the position away from the end; both copies must still land after the existing
  // entry.
  dest->get();
  dest->get();
  copy_entry(ctx.diag, *dest, *source, 0, std::nullopt);
  // The first copy left the source after its brace; the seek back to 0 lets the same stream serve
  // again.
  copy_entry(ctx.diag, *dest, *source, 0, kTag);
  ASSERT_TRUE(dest->close());
  EXPECT_EQ(written(), crlf("\na {\n  ;SOURCE: x.frm\n}\n"
                            "\nb {\n z=2\n}\n\n"
                            "\nb {\n z=2\n  ;SOURCE: abc.frm\n}\n"));
}

TEST_F(WriterFixture, TagWithPathAndOddCharacters) {
  copy("a {\n z\n}\n", 0, std::string_view("c:\\temp\\abc.frm"));
  EXPECT_EQ(written(), crlf("\na {\n z\n  ;SOURCE: c:\\temp\\abc.frm\n}\n"));
  // The length 10 is given because a plain C string would end at the NUL after one character. The
  // "%s" must come out as it stands: the tag is an argument of the format, not part of it.
  const std::string with_nul("x\0y %s.frm", 10);
  copy("a {\n z\n}\n", 0, std::string_view(with_nul));
  EXPECT_EQ(written(), crlf("\na {\n z\n  ;SOURCE: " + with_nul + "\n}\n"));
}

TEST_F(WriterFixture, SourceEndingEarlyIsUnexpectedEof) {
  struct Case {
    const char* what;
    std::string source;
    std::string partial;  // what reached the destination before the end
  };
  // The cases end the text in each of the three reading loops: header, comment and body. In the
  // last one the brace lies behind the Ctrl-Z, where the readable text has already ended.
  const Case cases[] = {
      {"before the opening brace", "a (x)\n", "\na (x)\n"},
      {"inside a comment", "a { z ; no end", "\na { z ; no end"},
      {"before the closing brace", "a {\n z=1\n", "\na {\n z=1\n"},
      {"at a Ctrl-Z", "a {\n z=1\n\x1a}\n", "\na {\n z=1\n"},
  };
  for (const Case& c : cases) {
    // The console text gathers over the cases, so each one starts from an empty string.
    platform.err.clear();
    EXPECT_EQ(failing_copy(c.source, 0, kTag), 1) << c.what;
    EXPECT_EQ(platform.err, "\nUnexpected EOF\n") << c.what;
    // What was written so far stays (the destination is closed on the way out).
    EXPECT_EQ(written(), crlf(c.partial)) << c.what;
  }
}

TEST_F(WriterFixture, FailingSeekOrWriteIsTheReadWriteFailure) {
  platform.fail_only = Call::seek;
  platform.fail_at = 1;
  EXPECT_EQ(failing_copy("x { }\na {\n}\n", 6, kTag), 1);
  EXPECT_EQ(platform.err, testing::kReadWriteError);

  // An entry larger than the stream buffer reaches the file while it is copied.
  platform.err.clear();
  platform.fail_only = Call::write;
  // Starts the count afresh, so that calls made in the first half do not use up the failure meant
  // for this copy.
  platform.calls = 0;
  platform.fail_at = 1;
  // A short entry would stay in the buffer until close(), outside copy_entry, and the failure
  // would not come from the copying itself.
  EXPECT_EQ(failing_copy("a {\n" + std::string(200000, 'z') + "\n}\n", 0, kTag), 1);
  EXPECT_EQ(platform.err, testing::kReadWriteError);
}

TEST_F(WriterFixture, DebugModeAddsTheReference) {
  ctx.diag.debug_mode = true;
  EXPECT_EQ(failing_copy("a {\n z=1\n", 0, kTag), 1);
  // Only the start is compared, so the test does not depend on what follows "See line ".
  EXPECT_TRUE(platform.err.starts_with("\nUnexpected EOF\n\nProgrammer reference: See line "))
      << platform.err;
}

// The copy put together from a file's bytes is, byte for byte, what the
// writer writes, over entries of every shape the scanner finds: closings on
// their own line or after text, indented, followed by text; comments holding
// braces; empty bodies; headers with paren texts or a brace on the next
// line; CR LF, lone LF and stray CR; frm: entries of parameter files.
TEST(AppendEntryCopy, EqualsTheWriterOnScannedEntries) {
  const char* const heads[] = {"a {",  "  b (xaxis) {", "c(  x ) {",
                               "d\t{", "Comment2 {",    "e {  ; a comment { } \n"};
  const char* const bodies[] = {"",
                                "\n  z = pixel:\n  z = z*z\n",
                                " z = 1 ",
                                "\n; only a comment } with a brace\n",
                                "\n  x = 1 ; trailing comment\n\t",
                                "\n  z = z\\\n  + 1\n   \t",
                                "\n\n\n"};
  const char* const closings[] = {"}\n", "  }\n", "}  ; end\n", "} after { x }\n", "}", "\t} z\n"};
  std::string text;
  int n = 0;
  // 6 heads, 7 bodies and 6 closings make 252 entries. The changes below go by n modulo 3, 5 and
  // 7, which share no factor, so each mix of them comes up once in every 105 entries.
  for (const char* h : heads)
    for (const char* b : bodies)
      for (const char* c : closings) {
        std::string e = std::string(h) + b + c;
        if (n % 3 == 1) e = crlf(e);
        if (n % 5 == 2) e.insert(e.size() / 2, "\r");  // a CR on its own
        text += (n % 7 == 3 ? "junk line\n" : "") + e;
        // Keeps the next head off this entry's last line. It also means that text ends with LF, so
        // the find('\n') below never returns npos.
        if (!e.ends_with("\n")) text += "\n";
        ++n;
      }
  for (bool par : {false, true}) {
    std::string file = text;
    if (par) {
      file.clear();
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at + 1);
        // Only lines that hold a '{' and do not start with a blank or ';' get the prefix, so "  b
        // (xaxis) {" stays without it. A line "} after { x }" gets it too, which puts "frm:"
        // before the closing brace of the entry above.
        if (line.find('{') != std::string::npos && line[0] != ' ' && line[0] != ';')
          line = "frm:" + line;
        file += line;
        at = end + 1;
      }
    }
    for (std::optional<std::string_view> tag :
         {std::optional<std::string_view>(), std::optional<std::string_view>("c:\\x\\in.frm")}) {
      VirtualPlatform vp;
      vp.set_file("in", file);
      RunContext ctx(vp, {"tessera"});
      auto in = TextStream::open(vp, "in", OpenMode::read);
      entry_record record;
      int found = 0;
      while (find_next_entry(ctx.diag, *in, record, nullptr, par)) {
        // The scanner stops right after the closing brace. The copy must leave the stream at the
        // same place, as the next search goes on from there.
        const std::int64_t end = in->tell();
        auto out = std::make_unique<MemoryFile>();
        // The stream takes over the file, so this pointer is good only while dest lives.
        MemoryFile* sink = out.get();
        TextStream dest(std::move(out), OpenMode::write, "", 0);
        copy_entry(ctx.diag, dest, *in, record.start_pos, tag);
        ASSERT_TRUE(dest.flush());
        ASSERT_EQ(in->tell(), end);
        std::string quick;
        // Positions are byte offsets, so they cut the entry out of the raw bytes with its CRs. The
        // temporary string lasts until the call returns, which is as long as the view is needed.
        append_entry_copy(quick, file.substr(record.start_pos, end - record.start_pos), tag);
        EXPECT_EQ(quick, sink->bytes()) << "entry at " << record.start_pos << (par ? " (par)" : "");
        ++found;
      }
      // More than 126 of the 252 must be found in each pass; otherwise the comparison could
      // succeed by hardly running.
      EXPECT_GT(found, n / 2);
    }
  }
}

TEST(TakesSourceTag, FormFileNamesWithABangGetNoTag) {
  struct Case {
    std::string_view name;
    bool expected;
  };
  // The whole base name decides, in lower case and with '!' turned into '_': "!A.FRM" is looked up
  // as "_a.frm" and is refused a tag, while "!_a.frm" becomes "__a.frm" and gets one. Directories
  // do not count, so "!a.frm/b.frm" is judged as "b.frm". An empty name returns true before its
  // first character is read.
  const Case cases[] = {
      {"!a.frm", false},
      {"!A.FRM", false},
      {"d:!num.frm", false},
      {"dir/!vk3_dup.frm", false},
      {"c:\\x\\!vk3_dup.frm", false},
      {"!extra.frm", false},
      {"!chr_dup.frm", false},
      {"c:!z.frm", false},
      {"/home/me/!vk.frm", false},
      {"!abc.frm", true},
      {"a!.frm", true},
      {"abc.frm", true},
      {"!extra", true},
      {"!", true},
      {"", true},
      {"!_a.frm", true},
      {"!vk10.frm", true},
      {"!a.frm/b.frm", true},
      {"x!a.frm", true},
      {"!a.par", true},
      {"c:\\!\\a.frm", true},
  };
  for (const Case& c : cases) EXPECT_EQ(takes_source_tag(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace tessera
