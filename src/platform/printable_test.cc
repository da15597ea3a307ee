#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

TEST(Printable, OnlyPrintableCharactersStayAsTheyAre) {
  struct Case {
    std::string bytes, shown;
  } cases[] = {
      {"Mandel (xaxis) ~{}\\", "Mandel (xaxis) ~{}\\"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n\r\x1a\x1b[2J\x7f", "\\x09\\x0A\\x0D\\x1A\\x1B[2J\\x7F"},
      {"caf\xc3\xa9 \xe2\x96\xa0 \xf0\x9f\x8c\x80", "caf\xc3\xa9 \xe2\x96\xa0 \xf0\x9f\x8c\x80"},
      {"caf\xe9", "caf\\xE9"},  // Latin-1, no UTF-8
      {"\x9b"
       "31m",
       "\\x9B31m"},  // an 8-bit CSI
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},                                        // the same as UTF-8: a C1 control
      {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},                 // the first characters above them
      {"\xc0\xaf \xe0\x80\xaf", "\\xC0\\xAF \\xE0\\x80\\xAF"},  // overlong forms
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                      // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},             // beyond U+10FFFF
      {"\xe2\x96", "\\xE2\\x96"},                               // cut short at the end
      {"\xe2\x96x", "\\xE2\\x96x"},                             // cut short by another byte
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace tessera
