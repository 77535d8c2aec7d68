// The README's pictures, docs/screenshots/NAME.png, made by the programs as
// they stand: each check compares the committed picture with the screen of
// the same state now, so a change that alters a screen also fails here
// until scripts/make-screenshots (QV_UPDATE_SCREENSHOTS=1) draws them anew.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx/png_io.h"

namespace qv::test {

inline void MatchScreenshot(const gfx::RgbPicture& shown, const std::string& name) {
  const std::filesystem::path committed = std::filesystem::path(QV_SOURCE_DIR) / "docs" / "screenshots" / (name + ".png");
  const char* update = std::getenv("QV_UPDATE_SCREENSHOTS");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(gfx::WritePng(committed, shown)) << committed;
    return;
  }
  const auto expected = gfx::ReadPng(committed);
  ASSERT_TRUE(expected.has_value()) << "no screenshot " << committed << " (run scripts/make-screenshots)";
  EXPECT_EQ(gfx::ComparePictures(shown, *expected), "")
      << name << ".png no longer shows the program: run scripts/make-screenshots";
}

}  // namespace qv::test
