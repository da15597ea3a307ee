/*
 * Checks the PNG encoder by decoding what it wrote, and the file writer by running it on a
 * VirtualPlatform. The platform's fail_only, fail_at and failure_errno make a chosen call fail,
 * after which the tests look at both the output's name and the temporary one. Expected temporary
 * names are spelled out, so a change to the naming scheme has to be made here too.
 */
#include "render/png_writer.h"

#include <gtest/gtest.h>

#include "platform/virtual_platform.h"
#include "support/png_read.h"

namespace tessera::render {
namespace {

Image checker(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y) {
    // Values wrap at 256: the last pixel of a 37 x 11 picture is 36 * 7 + 10 * 13 = 382, stored as
    // 126. Neighbours differ in both directions, so shifted or swapped rows would show.
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) & 255));
  }
  return img;
}

TEST(Png, RoundTripKeepsIndexesPaletteAndText) {
  Image img = checker(37, 11);
  Palette pal = default_palette();
  pal[5] = Rgb{1, 2, 3};
  std::string bytes = encode_png(img, pal, {{"Corners", "-2/2/-1.5/1.5/-2/-1.5"}, {"Title", "x"}});
  testing::DecodedPng d = testing::decode_png(bytes);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 37);
  EXPECT_EQ(d.height, 11);
  EXPECT_EQ(d.bit_depth, 8);
  EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_PALETTE);
  // An ASSERT, since the loop below indexes all 256 entries.
  ASSERT_EQ(d.palette.size(), 256u);
  for (std::size_t k = 0; k < 256; ++k) EXPECT_EQ(d.palette[k], pal[k]);
  EXPECT_EQ(d.pixels, img.pixels);
  EXPECT_EQ(d.text["Corners"], "-2/2/-1.5/1.5/-2/-1.5");
  EXPECT_EQ(d.text["Title"], "x");
}

TEST(Png, WrittenUnderATemporaryNameThenRenamed) {
  VirtualPlatform vp;
  std::string error;
  ASSERT_TRUE(write_file_atomically(vp, "out/pic.png", "bytes", error)) << error;
  EXPECT_EQ(vp.file("out/pic.png"), "bytes");
  EXPECT_FALSE(vp.exists("out/.pic.png.part"));
}

TEST(Png, TheTemporaryNameStandsInTheFilesOwnDirectory) {
  struct Case {
    const char* path;
    PathStyle style;
    const char* temporary;
  };
  const Case cases[] = {
      {"pic.png", PathStyle::posix, ".pic.png.part"},
      {"out/pic.png", PathStyle::posix, "out/.pic.png.part"},
      {"/abs/out/pic.png", PathStyle::posix, "/abs/out/.pic.png.part"},
      // A backslash is part of a POSIX name.
      {"out\\pic.png", PathStyle::posix, ".out\\pic.png.part"},
      {"out\\pic.png", PathStyle::windows, "out\\.pic.png.part"},
      {"C:\\pics\\a/pic.png", PathStyle::windows, "C:\\pics\\a/.pic.png.part"},
      {"C:pic.png", PathStyle::windows, "C:.pic.png.part"},
  };
  for (const Case& c : cases) EXPECT_EQ(temporary_name(c.path, c.style), c.temporary) << c.path;
}

TEST(Png, ALeftoverTemporaryFileIsReplacedAndAFailedRemovalNamed) {
  VirtualPlatform vp;
  vp.set_file("out/.pic.png.part", "half a picture of a killed run");
  std::string error;
  ASSERT_TRUE(write_file_atomically(vp, "out/pic.png", "bytes", error)) << error;
  EXPECT_EQ(vp.file("out/pic.png"), "bytes");
  EXPECT_FALSE(vp.exists("out/.pic.png.part"));
  vp.set_file("out/.pic.png.part", "left");
  vp.fail_only = Call::remove;
  // Counted from the calls already made, because this platform has been through one successful
  // write.
  vp.fail_at = vp.calls + 1;
  vp.failure_errno = EPERM;
  EXPECT_FALSE(write_file_atomically(vp, "out/pic.png", "new", error));
  // A leftover that cannot be removed is reported as a failure of the create step.
  EXPECT_EQ(error, "cannot create out/.pic.png.part: " + vp.error_text(EPERM));
  EXPECT_EQ(vp.file("out/pic.png"), "bytes");
}

TEST(Png, AFailedWriteLeavesNothingUnderEitherName) {
  for (Call call : {Call::open, Call::write, Call::close, Call::rename}) {
    // A new platform for each failing call, so no files or call counts carry over.
    VirtualPlatform vp;
    vp.set_file("pic.png", "old picture");
    vp.fail_only = call;
    vp.fail_at = 1;
    vp.failure_errno = ENOSPC;
    std::string error;
    EXPECT_FALSE(write_file_atomically(vp, "pic.png", "new bytes", error)) << call_name(call);
    EXPECT_EQ(vp.file("pic.png"), "old picture") << call_name(call);
    EXPECT_FALSE(vp.exists(".pic.png.part")) << call_name(call);
    // Only the system's error text is checked, as the wording before it depends on the step that
    // failed.
    EXPECT_NE(error.find(vp.error_text(ENOSPC)), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tessera::render
