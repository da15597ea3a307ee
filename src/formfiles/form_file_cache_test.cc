#include "formfiles/form_file_cache.h"

#include <gtest/gtest.h>

#include "formula/entry_lookup.h"
#include "platform/virtual_platform.h"
#include "run/input_preparation.h"
#include "run/run_context.h"

namespace tessera {
namespace {

std::uint64_t same_hash_for_all(std::string_view) { return 42; }

// Every formula text hashes alike here, so only the confirmation on the
// texts themselves keeps a different formula from being taken for the same.
TEST(FormFileCache, HashMatchesAreConfirmedOnTheTexts) {
  struct Case {
    const char* filed;
    int expected;
  };
  const Case cases[] = {
      {"alpha { z = 2 }\n", found_different},
      {"Alpha { Z=1 ; the same\n}\n", found_same},
      {"alpha (xaxis) { z = 1 }\n", found_different},
      {"alpha (X AXIS) { z = 3 }\n", found_same},
      {"beta { z = 1 }\n", not_found},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_a.frm", "\r\nalpha { z=1 }\r\n\r\nalpha(xaxis) { z=3 }\r\n");
    vp.set_file("in.frm", c.filed);
    RunContext ctx(vp, {"tessera"});
    FormFileCache cache(ctx, same_hash_for_all);
    auto input = TextStream::open(vp, "in.frm", OpenMode::read);
    InputPreparer preparer(ctx.diag, *input, false, "in.frm", cache.hash());
    PreparedEntry entry;
    ASSERT_TRUE(preparer.next(entry, false));
    EXPECT_EQ(cache.lookup(0, preparer.ready(entry)), c.expected) << c.filed;
    cache.close_all();
    EXPECT_EQ(vp.open_files, 1) << c.filed;  // the input only
  }
}

}  // namespace
}  // namespace tessera
