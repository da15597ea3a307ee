#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_file.h"
#include "platform/virtual_platform.h"
#include "support/test_support.h"

namespace tessera {
namespace {

// Everything the stream yields from its current position to its end.
std::string read_rest(TextStream& s) {
  std::string text;
  for (int c = s.get(); c != kEof; c = s.get()) text.push_back(static_cast<char>(c));
  return text;
}

std::string read_file(VirtualPlatform& vp, const std::string& name) {
  auto s = TextStream::open(vp, name, OpenMode::read);
  EXPECT_TRUE(s);
  return s ? read_rest(*s) : std::string();
}

// A text far larger than the stream's buffer, with lines of varying length.
std::string big_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "line " + std::to_string(i) + " ";
    text.append(static_cast<std::size_t>(i % 37), 'x');
    text += "\n";
  }
  return text;
}

TEST(TextStreamRead, LineEndsAndCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"lone LF", "a = 1\nb\n", "a = 1\nb\n"},
      {"CR LF", "a = 1\r\nb\r\n", "a = 1\nb\n"},
      {"mixed", "a = 1\r\nb\nc\r\n", "a = 1\nb\nc\n"},
      {"CR anywhere is dropped", "a\rb\r\r\n\r", "ab\n"},
      {"text after Ctrl-Z", "Mand { z }\n\x1aHidden { z }\n", "Mand { z }\n"},
      {"Ctrl-Z first",
       "\x1a"
       "abc",
       ""},
      {"two Ctrl-Z",
       "ab\x1a"
       "cd\x1a"
       "ef",
       "ab"},
      {"CR before Ctrl-Z", "ab\r\x1a\n", "ab"},
      {"other control bytes stay", std::string("a\x19\x1b\f\v\0b", 7),
       std::string("a\x19\x1b\f\v\0b", 7)},
      {"bytes above 127 stay", "\x80\xfe\xff", "\x80\xfe\xff"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("f.frm", c.bytes);
    EXPECT_EQ(read_file(vp, "f.frm"), c.text) << c.what;
  }
}

TEST(TextStreamRead, CrLfAndLfReadTheSameAcrossBuffers) {
  std::string text = big_text(12000);  // about 280 KiB
  ASSERT_GT(text.size(), 4u * 64 * 1024);
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos.push_back('\r');
    dos.push_back(c);
  }
  VirtualPlatform vp;
  vp.set_file("unix.frm", text);
  vp.set_file("dos.frm", dos);
  EXPECT_EQ(read_file(vp, "unix.frm"), text);
  EXPECT_EQ(read_file(vp, "dos.frm"), text);
}

TEST(TextStreamRead, CtrlZBeyondTheFirstBufferEndsTheText) {
  std::string text = big_text(5000);
  ASSERT_GT(text.size(), 64u * 1024);
  VirtualPlatform vp;
  vp.set_file("f.frm", text + "\x1a" + "never read\n");
  auto s = TextStream::open(vp, "f.frm", OpenMode::read);
  ASSERT_TRUE(s);
  EXPECT_EQ(read_rest(*s), text);
  // The end stays the end: the stream does not step over the Ctrl-Z.
  std::int64_t at = s->tell();
  EXPECT_EQ(at, static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(s->get(), kEof);
  EXPECT_EQ(s->get(), kEof);
  EXPECT_EQ(s->tell(), at);
}

TEST(TextStreamRead, GetReturnsUnsignedCharacters) {
  VirtualPlatform vp;
  vp.set_file("f", "\xff\x80");
  auto s = TextStream::open(vp, "f", OpenMode::read);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get(), 0xff);
  EXPECT_EQ(s->get(), 0x80);
  EXPECT_EQ(s->get(), kEof);
}

TEST(TextStreamPositions, TellIsAByteOffsetAndSeekResumesThere) {
  VirtualPlatform vp;
  vp.set_file("f", "ab\r\ncd\r\n");
  auto s = TextStream::open(vp, "f", OpenMode::read);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get(), 'a');
  EXPECT_EQ(s->get(), 'b');
  EXPECT_EQ(s->get(), '\n');  // the CR was passed over
  EXPECT_EQ(s->tell(), 4);
  EXPECT_EQ(s->get(), 'c');
  ASSERT_TRUE(s->seek(4));
  EXPECT_EQ(s->get(), 'c');
  ASSERT_TRUE(s->rewind());
  EXPECT_EQ(s->tell(), 0);
  EXPECT_EQ(read_rest(*s), "ab\ncd\n");
}

TEST(TextStreamPositions, RoundTripAcrossBufferBoundaries) {
  // Lines of CR LF text spanning several buffers; every line's start is
  // noted, then the lines are visited again in a scattered order.
  std::string text = big_text(15000);
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos.push_back('\r');
    dos.push_back(c);
  }
  ASSERT_GT(dos.size(), 5u * 64 * 1024);
  VirtualPlatform vp;
  vp.set_file("f", dos);
  auto s = TextStream::open(vp, "f", OpenMode::read);
  ASSERT_TRUE(s);
  std::vector<std::int64_t> starts;
  std::vector<std::string> lines;
  std::string line;
  starts.push_back(s->tell());
  for (int c = s->get(); c != kEof; c = s->get()) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      starts.push_back(s->tell());
    }
  }
  ASSERT_EQ(lines.size(), 15000u);
  EXPECT_EQ(starts.back(), static_cast<std::int64_t>(dos.size()));
  auto line_at = [&](std::size_t i) {
    EXPECT_TRUE(s->seek(starts[i]));
    std::string got;
    for (int c = s->get(); c != kEof; c = s->get()) {
      got.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return got;
  };
  // Forward and backward jumps of every size, near and far.
  std::size_t order[] = {14999, 0,     7000, 6999, 7001,  2900,  2901, 2899,
                         1,     14998, 5000, 100,  13000, 13001, 12999};
  for (std::size_t i : order) EXPECT_EQ(line_at(i), lines[i]) << "line " << i;
  for (std::size_t i = 0; i < lines.size(); i += 97)
    EXPECT_EQ(line_at(lines.size() - 1 - i), lines[lines.size() - 1 - i]);
  // A position taken right after a seek is the seek's position.
  ASSERT_TRUE(s->seek(starts[4321]));
  EXPECT_EQ(s->tell(), starts[4321]);
}

TEST(TextStreamWrite, LineEndsBecomeCrLf) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n", "\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"no line end", "no line end"},
      {std::string("nul\0byte\n", 9), std::string("nul\0byte\r\n", 10)},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    auto s = TextStream::open(vp, "out.frm", OpenMode::write);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->write(c.text));
    ASSERT_TRUE(s->close());
    EXPECT_EQ(vp.file("out.frm"), c.bytes);
  }
}

TEST(TextStreamWrite, LargeWriteAndPut) {
  std::string text = big_text(9000);
  VirtualPlatform vp;
  auto s = TextStream::open(vp, "out", OpenMode::write);
  ASSERT_TRUE(s);
  for (char c : text) ASSERT_TRUE(s->put(c));
  ASSERT_TRUE(s->close());
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos.push_back('\r');
    dos.push_back(c);
  }
  EXPECT_EQ(vp.file("out"), dos);
}

TEST(TextStreamWrite, BytesGoOutAsTheyAreBetweenTextAndAcrossBuffers) {
  // Bytes already in the file's convention are not converted again: a CR LF
  // stays CR LF, a lone LF stays a lone LF; text around them is converted.
  std::string big;
  for (int i = 0; i < 30000; ++i) big += "entry " + std::to_string(i) + "\r\n";
  ASSERT_GT(big.size(), 3u * 64 * 1024);
  VirtualPlatform vp;
  vp.set_file("_a.frm", "old\r\n");
  auto s = TextStream::open(vp, "_a.frm", OpenMode::append_read);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->write("a\n"));
  ASSERT_TRUE(s->write_bytes("b\r\nc\n"));
  ASSERT_TRUE(s->write_bytes(big));
  ASSERT_TRUE(s->write("d\n"));
  EXPECT_EQ(s->tell(), static_cast<std::int64_t>(5 + 3 + 5 + big.size() + 3));
  ASSERT_TRUE(s->flush());
  // What was written last reads back as the file's bytes.
  ASSERT_TRUE(s->seek(5 + 3 + 5 + static_cast<std::int64_t>(big.size()) - 7));
  std::string back;
  for (int c = s->get(); c != kEof; c = s->get()) back.push_back(static_cast<char>(c));
  EXPECT_EQ(back, "29999\nd\n");
  ASSERT_TRUE(s->close());
  EXPECT_EQ(vp.file("_a.frm"), "old\r\na\r\nb\r\nc\n" + big + "d\r\n");
}

TEST(TextStreamWrite, BytesToAFileThatRefusesThem) {
  VirtualPlatform vp;
  auto s = TextStream::open(vp, "out", OpenMode::write);
  ASSERT_TRUE(s);
  vp.fail_only = Call::write;
  vp.fail_at = vp.calls + 1;
  EXPECT_TRUE(s->write_bytes("small\r\n"));  // buffered
  EXPECT_FALSE(s->write_bytes(std::string(200 * 1024, 'x')));
}

TEST(MemoryFileStream, ReadsAndWritesInMemory) {
  // A stream over memory reads as a stream over a file of the same bytes,
  // and what a stream writes to memory is what it would write to a file.
  auto in = std::make_unique<MemoryFile>(
      "ab\r\ncd\x1a"
      "ef");
  TextStream reader(std::move(in), OpenMode::read, "m", 8);
  EXPECT_EQ(read_rest(reader), "ab\ncd");
  ASSERT_TRUE(reader.seek(2));
  EXPECT_EQ(reader.get(), '\n');

  auto out = std::make_unique<MemoryFile>();
  MemoryFile* sink = out.get();
  TextStream writer(std::move(out), OpenMode::write, "sink", 0);
  ASSERT_TRUE(writer.write("x\ny\n"));
  ASSERT_TRUE(writer.write_bytes("z\r\n"));
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(sink->bytes(), "x\r\ny\r\nz\r\n");
  EXPECT_EQ(writer.tell(), 9);
}

TEST(TextStreamWrite, WriteModeEmptiesTheFile) {
  VirtualPlatform vp;
  vp.set_file("out", "old contents\r\n");
  auto s = TextStream::open(vp, "out", OpenMode::write);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->write("new\n"));
  ASSERT_TRUE(s->close());
  EXPECT_EQ(vp.file("out"), "new\r\n");
}

TEST(TextStreamWrite, ClosingTwiceFailsAndDestructorFlushes) {
  VirtualPlatform vp;
  {
    auto s = TextStream::open(vp, "a", OpenMode::write);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->write("kept\n"));
    // No close: what is buffered still reaches the file.
  }
  EXPECT_EQ(vp.file("a"), "kept\r\n");
  EXPECT_EQ(vp.open_files, 0);
  auto s = TextStream::open(vp, "b", OpenMode::write);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->close());
  EXPECT_FALSE(s->close());
  EXPECT_FALSE(s->is_open());
}

TEST(TextStreamAppend, CreatesAnAbsentFile) {
  VirtualPlatform vp;
  auto s = TextStream::open(vp, "_a.frm", OpenMode::append_read);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get(), kEof);
  ASSERT_TRUE(s->write("\nA {\n}\n"));
  ASSERT_TRUE(s->close());
  EXPECT_EQ(vp.file("_a.frm"), "\r\nA {\r\n}\r\n");
}

TEST(TextStreamAppend, FileHoldingCtrlZIsCutThereFirst) {
  std::string big = big_text(4000);
  ASSERT_GT(big.size(), 64u * 1024);
  struct Case {
    const char* what;
    std::string before;
    std::string after_open;
  } cases[] = {
      {"final Ctrl-Z", "a {\r\n}\r\n\x1a", "a {\r\n}\r\n"},
      {"Ctrl-Z in the middle",
       "a {\r\n}\r\n\x1a"
       "b {\r\n}\r\n",
       "a {\r\n}\r\n"},
      {"Ctrl-Z only", "\x1a", ""},
      {"Ctrl-Z beyond the first buffer", big + "\x1a" + "tail", big},
      {"no Ctrl-Z", "a {\r\n}\r\n", "a {\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_a.frm", c.before);
    auto s = TextStream::open(vp, "_a.frm", OpenMode::append_read);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(vp.file("_a.frm"), c.after_open) << c.what;
    ASSERT_TRUE(s->write("\nnew {\n}\n"));
    ASSERT_TRUE(s->close());
    EXPECT_EQ(vp.file("_a.frm"), c.after_open + "\r\nnew {\r\n}\r\n") << c.what;
    // The appended entry is readable: nothing hides it any more.
    std::string text = read_file(vp, "_a.frm");
    EXPECT_NE(text.find("new {\n}\n"), std::string::npos) << c.what;
  }
}

TEST(TextStreamAppend, TextAfterACtrlZIsNeverCutWhenTheCallerAsks) {
  const std::string big = big_text(4000);
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t text_after;  // -1: cut as usual
  } cases[] = {
      {"only line ends and Ctrl-Zs after it", "a {\r\n}\r\n\x1a\r\n\x1a\n", -1},
      {"an entry after it",
       "a {\r\n}\r\n\x1a"
       "b {\r\n}\r\n",
       8},
      {"a blank after it", "\x1a ", 0},
      {"text a buffer further on", "\x1a" + big + "x", 0},
      {"the Ctrl-Z a buffer further on", big + "\x1a\r\nx", static_cast<std::int64_t>(big.size())},
      {"no Ctrl-Z", "a {\r\n}\r\n", -1},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_a.frm", c.bytes);
    std::int64_t at = 123;
    auto s = TextStream::open(vp, "_a.frm", OpenMode::append_read, &at);
    EXPECT_EQ(at, c.text_after) << c.what;
    EXPECT_EQ(s == nullptr, c.text_after >= 0) << c.what;
    if (c.text_after >= 0) {
      EXPECT_EQ(vp.file("_a.frm"), c.bytes) << c.what;
    }
    EXPECT_EQ(vp.open_files, s ? 1 : 0) << c.what;
    // The same answer from a plain read of the file.
    auto file = vp.open("_a.frm", OpenMode::read);
    EXPECT_EQ(text_after_ctrl_z(*file), c.text_after) << c.what;
  }
}

TEST(TextStreamWrite, SyncHandsTheBufferOnFirst) {
  VirtualPlatform vp;
  vp.tracing = true;
  auto s = TextStream::open(vp, "f", OpenMode::write);
  ASSERT_TRUE(s->write("a\n"));
  EXPECT_EQ(vp.file("f"), "");
  ASSERT_TRUE(s->sync());
  EXPECT_EQ(vp.file("f"), "a\r\n");
  EXPECT_EQ(vp.trace, (std::vector<std::string>{"create f", "sync f"}));
  vp.fail_at = vp.calls + 1;
  EXPECT_FALSE(s->sync());
  EXPECT_EQ(vp.failed_call, "sync f");
}

TEST(TextStreamAppend, WritesGoToTheEndAfterReadingAndSeeking) {
  VirtualPlatform vp;
  vp.set_file("_m.frm", "\r\nMand {\r\n z\r\n}\r\n");
  auto s = TextStream::open(vp, "_m.frm", OpenMode::append_read);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get(), '\n');
  EXPECT_EQ(s->get(), 'M');
  ASSERT_TRUE(s->write("\nMore {\n}\n"));
  // Reading again sees both the old text and what was appended.
  ASSERT_TRUE(s->rewind());
  EXPECT_EQ(read_rest(*s), "\nMand {\n z\n}\n\nMore {\n}\n");
  // A seek into the middle does not move where writes land.
  ASSERT_TRUE(s->seek(3));
  EXPECT_EQ(s->get(), 'a');
  ASSERT_TRUE(s->write("x\n"));
  ASSERT_TRUE(s->seek(2));
  EXPECT_EQ(s->get(), 'M');
  ASSERT_TRUE(s->close());
  EXPECT_EQ(vp.file("_m.frm"), "\r\nMand {\r\n z\r\n}\r\n\r\nMore {\r\n}\r\nx\r\n");
}

TEST(TextStreamAppend, LargeFileReadThenAppendedAndReadAgain) {
  std::string text = big_text(8000);
  VirtualPlatform vp;
  vp.set_file("_b.frm", text);
  auto s = TextStream::open(vp, "_b.frm", OpenMode::append_read);
  ASSERT_TRUE(s);
  EXPECT_EQ(read_rest(*s), text);
  ASSERT_TRUE(s->write("end\n"));
  ASSERT_TRUE(s->seek(static_cast<std::int64_t>(text.size())));
  EXPECT_EQ(read_rest(*s), "end\n");
  ASSERT_TRUE(s->seek(0));
  EXPECT_EQ(read_rest(*s), text + "end\n");
  ASSERT_TRUE(s->close());
}

TEST(TextStreamAppend, WhatWasWrittenReadsBackWithoutACall) {
  // After a flush the appended text, and the last bytes read before it, are
  // read back from the buffer: only the flush calls the platform.
  std::string text = big_text(8000);
  VirtualPlatform vp;
  vp.set_file("_b.frm", text);
  auto s = TextStream::open(vp, "_b.frm", OpenMode::append_read);
  ASSERT_TRUE(s);
  EXPECT_EQ(read_rest(*s), text);
  const std::int64_t old_end = s->tell();
  ASSERT_TRUE(s->write("\nnew {\n z\n}\n\n"));
  const std::int64_t calls = vp.calls;
  ASSERT_TRUE(s->flush());
  EXPECT_EQ(vp.calls, calls + 1);
  EXPECT_EQ(s->tell(), old_end + 18);
  EXPECT_EQ(s->known_size(), old_end + 18);
  ASSERT_TRUE(s->seek(old_end - 3));
  std::string back;
  for (int i = 0; i < 3 + 13; ++i) back.push_back(static_cast<char>(s->get()));
  EXPECT_EQ(back, text.substr(text.size() - 3) + "\nnew {\n z\n}\n\n");
  EXPECT_EQ(vp.calls, calls + 1);
  // Writing again goes on at the end.
  ASSERT_TRUE(s->write("more\n"));
  ASSERT_TRUE(s->close());
  EXPECT_EQ(vp.file("_b.frm"), text + "\r\nnew {\r\n z\r\n}\r\n\r\nmore\r\n");
}

TEST(TextStreamAppend, SeekEndThenTell) {
  VirtualPlatform vp;
  vp.set_file("t", "abc\r\n");
  auto s = TextStream::open(vp, "t", OpenMode::append_read);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->seek_end());
  EXPECT_EQ(s->tell(), 5);
  EXPECT_EQ(s->get(), kEof);
  ASSERT_TRUE(s->write("d\n"));
  ASSERT_TRUE(s->seek_end());
  EXPECT_EQ(s->tell(), 8);
}

TEST(TextStreamAppend, SeekEndCallsNothingWhileTheSizeIsKnown) {
  VirtualPlatform vp;
  vp.set_file("t", "abc\r\n");
  auto s = TextStream::open(vp, "t", OpenMode::append_read);
  ASSERT_TRUE(s);
  const std::int64_t calls = vp.calls;
  ASSERT_TRUE(s->seek_end());
  EXPECT_EQ(s->tell(), 5);
  EXPECT_EQ(s->get(), kEof);
  ASSERT_TRUE(s->write("d\n"));
  ASSERT_TRUE(s->seek_end());  // no flush either
  EXPECT_EQ(vp.calls, calls);
  ASSERT_TRUE(s->flush());
  EXPECT_EQ(vp.calls, calls + 1);
  ASSERT_TRUE(s->seek_end());
  EXPECT_EQ(s->tell(), 8);
  EXPECT_EQ(vp.calls, calls + 1);
  // A write-mode stream that is writing stays buffered too.
  auto w = TextStream::open(vp, "w", OpenMode::write);
  ASSERT_TRUE(w);
  const std::int64_t w_calls = vp.calls;
  ASSERT_TRUE(w->write("one\n"));
  ASSERT_TRUE(w->seek_end());
  ASSERT_TRUE(w->write("two\n"));
  EXPECT_EQ(vp.calls, w_calls);
  ASSERT_TRUE(w->close());
  EXPECT_EQ(vp.file("w"), "one\r\ntwo\r\n");
}

TEST(TextStreamFailures, SeekEndAsksTheSystemAfterAFailedWrite) {
  VirtualPlatform vp;
  vp.set_file("t", "abc\r\n");
  auto s = TextStream::open(vp, "t", OpenMode::append_read);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->write("d\n"));
  vp.fail_only = Call::write;
  vp.fail_at = vp.calls + 1;
  EXPECT_FALSE(s->flush());
  vp.fail_only = Call::size;
  vp.fail_at = vp.calls + 1;
  EXPECT_FALSE(s->seek_end());
}

TEST(TextStreamFailures, OpenFailuresGiveNull) {
  VirtualPlatform vp;
  EXPECT_FALSE(TextStream::open(vp, "absent", OpenMode::read));
  EXPECT_EQ(vp.last_error(), ENOENT);
  vp.directories.insert("dir");
  EXPECT_FALSE(TextStream::open(vp, "dir", OpenMode::append_read));
  EXPECT_EQ(vp.last_error(), EISDIR);
  // Cutting at a Ctrl-Z is part of opening: when it fails, so does the open.
  vp.set_file("z",
              "a\x1a"
              "b");
  vp.calls = 0;
  vp.fail_only = Call::truncate;
  vp.fail_at = 1;
  EXPECT_FALSE(TextStream::open(vp, "z", OpenMode::append_read));
  EXPECT_EQ(vp.file("z"),
            "a\x1a"
            "b");
  EXPECT_EQ(vp.open_files, 0);
}

TEST(TextStreamFailures, ReadFailureThrows) {
  VirtualPlatform vp;
  vp.set_file("f", big_text(5000));
  // The first read, and a read when a later buffer is needed.
  for (std::int64_t nth : {1, 2}) {
    vp.calls = 0;
    vp.fail_only = Call::read;
    vp.fail_at = nth;
    vp.failed_call.clear();
    auto s = TextStream::open(vp, "f", OpenMode::read);
    ASSERT_TRUE(s);
    EXPECT_THROW(read_rest(*s), StreamReadError) << "read " << nth;
    EXPECT_EQ(vp.failed_call, "read f");
  }
}

TEST(TextStreamFailures, SeekFailure) {
  VirtualPlatform vp;
  // Larger than a file that is read whole, so the stream buffers a part.
  std::string text = big_text(750000);
  ASSERT_GT(static_cast<std::int64_t>(text.size()), TextStream::kWholeFileLimit);
  vp.set_file("f", text);
  auto s = TextStream::open(vp, "f", OpenMode::read);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get(), 'l');
  vp.fail_only = Call::seek;
  vp.fail_at = vp.calls_by_kind[static_cast<std::size_t>(Call::seek)] + 1;
  vp.fail_after = true;
  // A seek within the buffered text needs no call of the platform...
  ASSERT_TRUE(s->seek(5));
  EXPECT_EQ(s->get(), '0');
  // ...one outside it fails when the platform's seek fails.
  EXPECT_FALSE(s->seek(static_cast<std::int64_t>(text.size()) - 3));
}

TEST(TextStreamRead, RandomAccessReadsLittleThenMoreInSequence) {
  // An appending stream keeps a part of its file in its buffer. After a seek
  // that leaves it, the reads start small and grow while they go on in
  // sequence; what is read is the file's text either way, CR LF pairs split
  // across reads included.
  VirtualPlatform vp;
  std::string lf = big_text(20000);
  const std::string crlf = testing::crlf(lf);
  ASSERT_GT(crlf.size(), 8u * 64 * 1024);
  vp.set_file("_r.frm", crlf);
  auto s = TextStream::open(vp, "_r.frm", OpenMode::append_read);
  ASSERT_TRUE(s);
  const auto reads = [&] { return vp.calls_by_kind[static_cast<std::size_t>(Call::read)]; };
  // Sequential from the start: whole buffers.
  std::int64_t before = reads();
  EXPECT_EQ(read_rest(*s), lf);
  const std::int64_t sequential = reads() - before;
  EXPECT_LE(sequential, static_cast<std::int64_t>(crlf.size() / (64 * 1024)) + 2);
  for (std::int64_t pos :
       {std::int64_t{1000}, std::int64_t{300001}, std::int64_t{70000}, std::int64_t{5}}) {
    // Where a byte offset falls on a CR, the stream yields from the LF on.
    std::string want;
    for (std::size_t i = static_cast<std::size_t>(pos); i < crlf.size(); ++i)
      if (crlf[i] != '\r') want += crlf[i];
    ASSERT_TRUE(s->seek(pos));
    before = reads();
    EXPECT_EQ(s->get(), static_cast<unsigned char>(want[0])) << pos;
    EXPECT_EQ(reads() - before, 1) << pos;
    // 4 KiB, 8, 16, 32, then 64 KiB reads: a few more than from the start.
    EXPECT_EQ(want.substr(1), read_rest(*s)) << pos;
    EXPECT_LE(reads() - before, sequential + 5) << pos;
  }
  // A short hop back: the next refill asks for little again.
  ASSERT_TRUE(s->seek(100));
  before = reads();
  std::string first;
  for (int i = 0; i < 5000; ++i) first += static_cast<char>(s->get());
  EXPECT_EQ(reads() - before, 2);
}

TEST(TextStreamFailures, FileReadWholeNeedsNoCallForAnySeek) {
  // A file opened for reading within the whole-file limit is in the buffer
  // after the first read: seeks anywhere in it, in any order, and reading
  // up to its end call nothing; only the read that meets the end does.
  VirtualPlatform vp;
  std::string text = big_text(9000);
  ASSERT_GT(text.size(), 3u * 64 * 1024);
  vp.set_file("f", text);
  auto s = TextStream::open(vp, "f", OpenMode::read);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get(), 'l');
  const std::int64_t calls = vp.calls;
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  for (std::int64_t pos : {size - 2, std::int64_t{5}, size / 2, std::int64_t{0}, size / 3}) {
    ASSERT_TRUE(s->seek(pos));
    EXPECT_EQ(s->get(), static_cast<unsigned char>(text[static_cast<std::size_t>(pos)])) << pos;
  }
  EXPECT_EQ(vp.calls, calls);
  ASSERT_TRUE(s->seek(size - 1));
  EXPECT_EQ(s->get(), '\n');
  EXPECT_EQ(s->get(), kEof);
  EXPECT_EQ(s->get(), kEof);
  // Still buffered after the end was met.
  ASSERT_TRUE(s->seek(5));
  EXPECT_EQ(s->get(), '0');
  EXPECT_EQ(s->tell(), 6);
}

TEST(TextStreamFailures, WriteFailureReturnsFalse) {
  {
    // Buffered text fails when it is handed on: at the flush or the close.
    VirtualPlatform vp;
    vp.fail_only = Call::write;
    vp.fail_at = 1;
    auto s = TextStream::open(vp, "out", OpenMode::write);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->write("short\n"));
    EXPECT_FALSE(s->flush());
  }
  {
    VirtualPlatform vp;
    vp.fail_only = Call::write;
    vp.fail_at = 1;
    auto s = TextStream::open(vp, "out", OpenMode::write);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->write("short\n"));
    EXPECT_FALSE(s->close());
  }
  {
    // More than a buffer's worth fails in the write itself.
    VirtualPlatform vp;
    vp.fail_only = Call::write;
    vp.fail_at = 1;
    auto s = TextStream::open(vp, "out", OpenMode::append_read);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->write(big_text(5000)));
  }
  {
    // A full disk: the first drain succeeds, every later one fails.
    VirtualPlatform vp;
    vp.fail_only = Call::write;
    vp.fail_at = 2;
    vp.fail_after = true;
    auto s = TextStream::open(vp, "out", OpenMode::write);
    ASSERT_TRUE(s);
    std::string text = big_text(9000);
    EXPECT_FALSE(s->write(text));
    EXPECT_GT(vp.file("out").size(), 0u);
    EXPECT_LT(vp.file("out").size(), text.size());
  }
  {
    VirtualPlatform vp;
    vp.fail_only = Call::close;
    vp.fail_at = 1;
    auto s = TextStream::open(vp, "out", OpenMode::write);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->write("x\n"));
    EXPECT_FALSE(s->close());
    EXPECT_EQ(vp.file("out"), "x\r\n");  // written before the close failed
  }
}

}  // namespace
}  // namespace tessera
