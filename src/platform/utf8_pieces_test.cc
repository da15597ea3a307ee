#include "platform/utf8_pieces.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

TEST(Utf8Pieces, AnUnfinishedSequenceAtTheEndIsKeptBack) {
  struct Case {
    std::string text;
    std::size_t finished;
  };
  const Case cases[] = {
      {"", 0},
      {"plain", 5},
      {"caf\xC3\xA9", 5},       // é whole
      {"caf\xC3", 3},           // é cut after its lead byte
      {"\xE2\x96\xA0", 3},      // ■ whole
      {"x\xE2\x96", 1},         // ■ cut after two of three bytes
      {"x\xE2", 1},             // ■ cut after its lead byte
      {"\xF0\x9F\x98\x80", 4},  // an emoji whole
      {"ab\xF0\x9F\x98", 2},    // cut after three of four bytes
      {"a\xC3\xA9\xE2", 3},     // a finished é, then a cut ■
      {"stray\x80", 6},         // a lone continuation byte: no UTF-8
      {"\x80\x80\x80\x80", 4},  // four of them
      {"latin-1 \xE9!", 10},    // not UTF-8, but finished
      {"\xFF", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(finished_utf8_length(c.text), c.finished) << c.text;
}

}  // namespace
}  // namespace tessera
