/*
 * Checks the printf-style formatter against exact expected texts. A table covers one conversion at
 * a time, and later tests cover surrounding text, missing arguments, odd formats and appending.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace tessera {
namespace {

// The argument only views its text, so that text must outlive the table, as string literals do.
// The expected value is a std::string because some rows contain a NUL byte.
struct Case {
  const char* format;
  FormatArg arg;
  std::string expected;
};

// Zeros go between the sign and the digits: -5 in %04d becomes -005, while in %02d it already
// fills the width. A width never cuts, only a precision does. 2.25 lies exactly between two
// results and rounds to the even digit, giving 2.2.
TEST(Format, OneConversion) {
  const std::int32_t min32 = INT32_MIN;
  const Case cases[] = {
      // the counters of the run summary and the progress line
      {"%5ld", 42, "   42"},
      {"%5ld", 0, "    0"},
      {"%5ld", -7, "   -7"},
      {"%5ld", 12345, "12345"},
      {"%5ld", 1234567, "1234567"},
      {"%5ld", min32, "-2147483648"},
      {"%ld", 2147483647, "2147483647"},
      {"%ld", INT64_C(5000000000), "5000000000"},
      // dates and times
      {"%2d", 5, " 5"},
      {"%2d", 12, "12"},
      {"%2d", 123, "123"},
      {"%02d", 5, "05"},
      {"%02d", 0, "00"},
      {"%02d", 59, "59"},
      {"%02d", -5, "-5"},
      {"%04d", -5, "-005"},
      {"%-4d|", 7, "7   |"},
      {"%+d", 3, "+3"},
      {"%d", 'A', "65"},
      {"%x", 255, "ff"},
      {"%u", 7u, "7"},
      // the progress line's base name, right-aligned in 12 columns
      {"%12s", "a.frm", "       a.frm"},
      {"%12s", "classic.frm", " classic.frm"},
      {"%12s", "123456789012", "123456789012"},
      {"%12s", "a-much-longer-name.frm", "a-much-longer-name.frm"},
      {"%12s", "", "            "},
      {"%-6s|", "ab", "ab    |"},
      {"%.3s", "abcdef", "abc"},
      {"%s", std::string_view("nul\0inside", 10), std::string("nul\0inside", 10)},
      {"%12s", std::string_view("a\0b", 3), std::string("         a\0b", 12)},
      // elapsed seconds
      {"%.0f", 0.0, "0"},
      {"%.0f", 5.0, "5"},
      {"%.0f", 3725.0, "3725"},
      {"%.0f", 1e10, "10000000000"},
      {"%.0f", 2, "2"},  // an integer where a real is expected
      {"%.2f", 1.5, "1.50"},
      {"%f", 0.25, "0.250000"},
      {"%5.1f", 2.25, "  2.2"},
      // characters
      {"%c", 'x', "x"},
      {"%c", static_cast<char>(254), "\xfe"},
      {"%c", 0, std::string(1, '\0')},
      {"%3c", 'y', "  y"},
  };
  for (const Case& c : cases) {
    std::string out;
    format_append(out, c.format, {c.arg});
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

// In the time, %2d pads 9 with a blank, which together with the blank in the format makes the two
// before 9:05.
TEST(Format, TextsAroundConversions) {
  EXPECT_EQ(format_text("Invalid switch : %s\n", "/x"), "Invalid switch : /x\n");
  EXPECT_EQ(format_text("\rAnalyzing %12s. Total entries = %ld; entries added = %ld        ",
                        "a.frm", 3, 1),
            "\rAnalyzing        a.frm. Total entries = 3; entries added = 1        ");
  EXPECT_EQ(format_text("%d Hour%s", 1, " "), "1 Hour ");
  EXPECT_EQ(format_text("100%%"), "100%");
  EXPECT_EQ(format_text("%02d/%02d/%d at %2d:%02d%s", 12, 2, 2026, 9, 5, "am"),
            "12/02/2026 at  9:05am");
  EXPECT_EQ(format_text("no conversions\n"), "no conversions\n");
  EXPECT_EQ(format_text(""), "");
}

// A % that ends the format, or whose field runs to the end as in %5l, is copied unchanged. An
// unknown letter is copied as well but still uses up an argument: %q %d with 1 and 2 would give %q
// 2.
TEST(Format, MissingArgumentsAndOddFormats) {
  EXPECT_EQ(format_text("%d and %s."), "0 and .");
  EXPECT_EQ(format_text("%d %d", 1), "1 0");
  EXPECT_EQ(format_text("ends with %"), "ends with %");
  EXPECT_EQ(format_text("ends with %5l"), "ends with %5l");
  EXPECT_EQ(format_text("%q", 1), "%q");
  // A text argument is never taken for a number, nor a number for a text.
  EXPECT_EQ(format_text("[%s]", 5), "[]");
}

// The formatter never clears its output, so callers can build a text in several steps.
TEST(Format, AppendsToWhatIsThere) {
  std::string out = "head ";
  format_append(out, "%s %d", {"tail", 9});
  EXPECT_EQ(out, "head tail 9");
}

}  // namespace
}  // namespace tessera
