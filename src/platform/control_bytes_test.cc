#include "platform/control_bytes.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(ControlBytes, EveryControlByteIsShownAsItsCodeAndNothingElseChanges) {
  const std::pair<std::string, std::string> cases[] = {
      {"Mandel", "Mandel"},
      {"red\x1b[31mtext\x1b[0m", "red\\x1B[31mtext\\x1B[0m"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"\x7f\x1f ~", "\\x7F\\x1F ~"},
      {"back\\slash", "back\\slash"},
      // Well-formed UTF-8 stays; the first characters after the C1 controls.
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8c\x80 \xc2\xa0",
       "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8c\x80 \xc2\xa0"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(escape_control_bytes(text), shown) << shown;
}

// Bytes above 0x7F that are no UTF-8 character are no character on a UTF-8
// terminal, and some are controls on others (0x9B begins a sequence as
// ESC [ does): a binary file's bytes, or a Latin-1 name, show as codes.
TEST(ControlBytes, BytesOfNoCharacterAreShownAsTheirCodes) {
  const std::pair<std::string, std::string> cases[] = {
      {"Caf\xe9", "Caf\\xE9"},  // Latin-1
      {"\x9b"
       "31m",
       "\\x9B31m"},  // an 8-bit CSI
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},                                        // the same as UTF-8: a C1 control
      {"\xc0\xaf \xe0\x80\xaf", "\\xC0\\xAF \\xE0\\x80\\xAF"},  // overlong forms
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                      // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},             // beyond U+10FFFF
      {"\xe2\x96", "\\xE2\\x96"},                               // cut short at the end
      {"\xe2\x96x", "\\xE2\\x96x"},                             // cut short by another byte
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(escape_control_bytes(text), shown) << shown;
}

}  // namespace
}  // namespace tessera
