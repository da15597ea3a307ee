/*
 * Checks what the console sends to each stream on a terminal and when redirected. A virtual
 * platform supplies the terminal flags and the clock and collects the output, so pacing is tested
 * by setting the time instead of waiting.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/virtual_platform.h"

namespace tessera {
namespace {

// Code 254 is the byte 0xFE. Each row needs a new Console, since the answer about UTF-8 is kept
// after the first question.
TEST(ConsoleScreenCharacter, TheSquareBecomesUnicodeOnlyOnAUtf8Terminal) {
  struct Case {
    bool terminal, utf8;
    std::string square;
  } cases[] = {
      {false, false, "\xFE"},
      {false, true, "\xFE"},  // redirected: the byte as it is
      {true, false, "\xFE"},
      {true, true, "\xE2\x96\xA0"},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    // Must be set before the Console is built, because its constructor reads the flag once.
    vp.terminal = c.terminal;
    vp.utf8_terminal = c.utf8;
    Console console(vp);
    EXPECT_EQ(console.screen_character(254), c.square) << c.terminal << c.utf8;
    // Every other character, the November text's included, stays a byte.
    for (int code : {int{'G'}, int{'!'}, int{' '}, 0xFD, 0xFF, 0xA0})
      EXPECT_EQ(console.screen_character(code), std::string(1, static_cast<char>(code)))
          << c.terminal << c.utf8 << " " << code;
  }
}

TEST(ConsoleProgress, RedirectedWritesEveryLine) {
  VirtualPlatform vp;
  Console console(vp);
  for (const char* line : {"\r1", "\r2", "\r3"}) ASSERT_TRUE(console.write_progress(line));
  ASSERT_TRUE(console.show_progress());
  ASSERT_TRUE(console.flush_all());
  EXPECT_EQ(vp.err, "\r1\r2\r3");
}

// There is a single slot for a held line, so \r3 replaces \r2, which is never shown.
TEST(ConsoleProgress, TerminalHoldsBackLinesWithinTheInterval) {
  VirtualPlatform vp;
  vp.terminal = true;
  Console console(vp);
  ASSERT_TRUE(console.write_progress("\r1"));  // the first is always shown
  ASSERT_TRUE(console.write_progress("\r2"));
  ASSERT_TRUE(console.write_progress("\r3"));
  EXPECT_EQ(vp.err, "\r1");
  ASSERT_TRUE(console.show_progress());  // the latest held line, once
  ASSERT_TRUE(console.show_progress());
  EXPECT_EQ(vp.err, "\r1\r3");

  // A held line goes out before any other text, so the order stays.
  ASSERT_TRUE(console.write_progress("\r4"));
  ASSERT_TRUE(console.write(ConsoleStream::err, "\nmessage\n"));
  EXPECT_EQ(vp.err, "\r1\r3\r4\nmessage\n");
  ASSERT_TRUE(console.write_progress("\r5"));
  // Writing to standard output flushes standard error first, and that releases \r5.
  ASSERT_TRUE(console.write(ConsoleStream::out, "summary"));
  ASSERT_TRUE(console.flush_all());
  EXPECT_EQ(vp.err, "\r1\r3\r4\nmessage\n\r5");
  EXPECT_EQ(vp.out, "summary");
}

TEST(ConsoleProgress, TerminalShowsALineOncePerInterval) {
  VirtualPlatform vp;
  vp.terminal = true;
  Console console(vp);
  ASSERT_TRUE(console.write_progress("\r1"));
  vp.monotonic = kProgressIntervalMs - 1;
  ASSERT_TRUE(console.write_progress("\r2"));
  // The interval is over at exactly 40 ms: 39 is still less than 40 and holds \r2, while 40 shows
  // \r3 and drops the held line.
  vp.monotonic = kProgressIntervalMs;
  ASSERT_TRUE(console.write_progress("\r3"));
  EXPECT_EQ(vp.err, "\r1\r3");
  ASSERT_TRUE(console.show_progress());
  EXPECT_EQ(vp.err, "\r1\r3");  // nothing held back
}

}  // namespace
}  // namespace tessera
