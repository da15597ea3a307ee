// On a terminal the progress line is paced, but every input file's final
// counts are shown.
#include <gtest/gtest.h>

#include "platform/virtual_platform.h"
#include "run/tessera_main.h"
#include "support/expected_output.h"

namespace tessera {
namespace {

using testing::progress;

TEST(ProgressPacing, TerminalShowsEachFilesFinalCounts) {
  VirtualPlatform vp;
  vp.terminal = true;  // the pacing clock stands still: one line per interval
  vp.set_file("a.frm", "a1 { z=1 }\na2 { z=2 }\na3 { z=3 }\n");
  vp.set_file("b.frm", "b1 { z=1 }\nb2 { z=2 }\n");
  ASSERT_EQ(tessera_main(vp, {"tessera", "a.frm", "b.frm"}), 0);
  const std::string shown =
      progress("a.frm", 1, 0) + progress("a.frm", 3, 3) + progress("b.frm", 5, 5);
  const std::size_t first = vp.err.find("\rAnalyzing");
  ASSERT_NE(first, std::string::npos) << vp.err;
  EXPECT_EQ(vp.err.substr(first, shown.size() + 1), shown + "\n") << vp.err;
}

}  // namespace
}  // namespace tessera
