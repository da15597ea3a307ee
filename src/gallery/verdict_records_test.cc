#include "gallery/verdict_records.h"

#include <gtest/gtest.h>

namespace tessera::gallery {
namespace {

using language::Diagnostic;
using language::ErrorCode;

struct Kept {
  std::string entry;
  int line;
  std::vector<Diagnostic> errors;
  friend bool operator==(const Kept&, const Kept&) = default;
};

// Lines far apart and names long enough to take several bytes of length,
// errors here and there: every verdict comes back as it went in.
TEST(VerdictRecords, EveryVerdictComesBackInOrder) {
  const std::vector<Kept> added = {
      {"Mandel", 1, {}},
      {"Broken",
       3,
       {{4, 9, ErrorCode::should_be_argument}, {5, 2, ErrorCode::need_more_close_parens}}},
      {std::string(300, 'n'), 3, {}},
      {"far", 2000000000, {{2000000001, 1, ErrorCode::no_instructions}}},
      {std::string("odd\x80\x01", 5), 2000000000, {}},
  };
  VerdictRecords records;
  EXPECT_TRUE(records.empty());
  for (const Kept& k : added) records.add(k.entry, k.line, k.errors);
  std::vector<Kept> got;
  records.for_each([&](std::string_view entry, int line, const std::vector<Diagnostic>& errors) {
    got.push_back({std::string(entry), line, errors});
  });
  EXPECT_EQ(got, added);
  records.clear();
  EXPECT_TRUE(records.empty());
  records.add("again", 7, {});
  int seen = 0;
  records.for_each([&](std::string_view entry, int line, const std::vector<Diagnostic>& errors) {
    ++seen;
    EXPECT_EQ(entry, "again");
    EXPECT_EQ(line, 7);
    EXPECT_TRUE(errors.empty());
  });
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace tessera::gallery
