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
      // Bytes above 0x7F (Latin-1 or UTF-8 names) are no control bytes.
      {"Caf\xe9 \xe2\x80\x94", "Caf\xe9 \xe2\x80\x94"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(escape_control_bytes(text), shown) << shown;
}

}  // namespace
}  // namespace tessera
