/*
 * Compiles short formulas from text and compares their keys: pairs that must share a key in one
 * test, changes that must part them in the other.
 */
#include "site/formula_key.h"

#include <gtest/gtest.h>

namespace tessera::site {
namespace {

Digest key(std::string_view text, std::string_view settings = "s") {
  language::CompileResult r = language::Program::compile_text(text);
  EXPECT_TRUE(r.ok()) << text;
  // A text that does not compile is reported above and gives a default digest, so the test goes on
  // without touching a program that is not there.
  return r.ok() ? formula_key(*r.program, settings) : Digest{};
}

TEST(FormulaKeyTest, LayoutCaseCommentsAndNamesOfTheFormulasOwnVariablesDoNotCount) {
  Digest k = key("Mandel { z = 0: z = z*z + pixel, |z| < 4 }");
  EXPECT_EQ(k, key("Other {\n  Z=0 : ; start\n  z = Z*z + PIXEL\n  |z|<4\n}"));
  // w and q differ only in name, and the key takes in slots, not names.
  EXPECT_EQ(key("A { w = pixel: w = w*w + 1, |w| < 4 }"),
            key("B { q = pixel: q = q*q + 1, |q| < 4 }"));
}

TEST(FormulaKeyTest, WhatChangesTheDrawingChangesTheKey) {
  Digest k = key("Mandel { z = 0: z = z*z + pixel, |z| < 4 }");
  // Another formula that draws the same picture: told apart by drawing it.
  EXPECT_NE(k, key("Mandel { z = 0: z = sqr(z) + pixel, |z| < 4 }"));
  // c is a user variable (0), pixel is not.
  EXPECT_NE(k, key("Mandel { z = 0: z = z*z + c, |z| < 4 }"));
  // From here each pair differs in one thing: the header's symmetry, then the constant 4.5, then
  // the settings.
  EXPECT_NE(k, key("Mandel (XAXIS) { z = 0: z = z*z + pixel, |z| < 4 }"));
  EXPECT_NE(k, key("Mandel { z = 0: z = z*z + pixel, |z| < 4.5 }"));
  EXPECT_NE(k, key("Mandel { z = 0: z = z*z + pixel, |z| < 4 }", "other settings"));
}

}  // namespace
}  // namespace tessera::site
