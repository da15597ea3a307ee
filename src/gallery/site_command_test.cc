// The site's command line: the options of views.
#include "gallery/site_command.h"

#include <gtest/gtest.h>

#include "gallery/command.h"

namespace tessera::gallery {
namespace {

// The refused rows cover form as well as range: 1e3 would be 1000 seconds, within 0.001 to 3600,
// yet its exponent rules it out, as the leading space does for " 2".
TEST(SiteArguments, AViewBudgetIsPlainSecondsWithinItsRange) {
  struct Case {
    const char* text;
    double seconds;  // 0: refused
  };
  for (Case c : {Case{"2", 2}, Case{"0.5", 0.5}, Case{".25", 0.25}, Case{"3600", 3600},
                 Case{"0.001", 0.001}, Case{"0", 0}, Case{"0.0001", 0}, Case{"3601", 0},
                 Case{"1e3", 0}, Case{"nan", 0}, Case{"inf", 0}, Case{"-1", 0}, Case{"1.2.3", 0},
                 Case{".", 0}, Case{"", 0}, Case{" 2", 0}}) {
    // Zero can mark a refusal because it lies below the smallest budget taken, 0.001, so it is
    // never an expected result.
    if (c.seconds == 0) {
      EXPECT_THROW(parse_view_budget("--view-budget", c.text), UsageError) << c.text;
    } else {
      EXPECT_DOUBLE_EQ(parse_view_budget("--view-budget", c.text), c.seconds) << c.text;
    }
  }
}

TEST(SiteArguments, ParsFoldersLargeAndTheBudgetAreTaken) {
  site::SiteOptions o = parse_site_arguments(
      {"coll", "--pars", "a", "--pars=b", "--large", "--view-budget=0.75", "--out", "s"});
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"coll"}));
  // Both spellings, --pars a and --pars=b, add to one list in the order given.
  EXPECT_EQ(o.pars, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(o.large);
  EXPECT_DOUBLE_EQ(o.view_budget, 0.75);
  site::SiteOptions plain = parse_site_arguments({"coll", "--out", "s"});
  EXPECT_TRUE(plain.pars.empty());
  EXPECT_FALSE(plain.large);
  EXPECT_DOUBLE_EQ(plain.view_budget, 2.0);
  // A missing folder and an empty one are both refused.
  EXPECT_THROW(parse_site_arguments({"coll", "--out", "s", "--pars"}), UsageError);
  EXPECT_THROW(parse_site_arguments({"coll", "--out", "s", "--pars="}), UsageError);
}

}  // namespace
}  // namespace tessera::gallery
