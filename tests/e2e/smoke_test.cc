/*
 * Takes a single formula through the real program once, checking the form file it lands in, its
 * source tag and a message on standard error.
 */
#include <gtest/gtest.h>

#include "support/e2e_harness.h"

namespace tessera::testing {
namespace {

TEST(Smoke, FilesOneEntry) {
  ScratchDir dir;
  dir.write("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
  RunResult r = run_tessera(dir, {"a.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("_m.frm"),
            crlf("\n\nMand { z=0: z=z*z+pixel, |z|<4 \n  ;SOURCE: a.frm\n}\n\n"));
  EXPECT_NE(r.err.find("KAZOOOOOM!!\n"), std::string::npos);
}

}  // namespace
}  // namespace tessera::testing
