// A fresh kit on the headless backend for each test, and small picture helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/backend.h"
#include "gfx/headless_backend.h"
#include "gfx/kit.h"

namespace qv::test {

// An image whose every pixel differs from its neighbours: value = seed + 31*x + 977*y.
inline gfx::Image PatternImage(int width, int height, std::uint16_t seed) {
  gfx::Image image{width, height, std::vector<std::uint16_t>(static_cast<std::size_t>(width) * height), 0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels[y * width + x] = static_cast<std::uint16_t>(seed + 31 * x + 977 * y);
    }
  }
  return image;
}

inline std::uint16_t ScreenAt(int x, int y) { return gfx::framebuffer()[y * gfx::kScreenWidth + x]; }

inline std::vector<std::uint16_t> ScreenCopy() { return {gfx::framebuffer().begin(), gfx::framebuffer().end()}; }

// Fills the whole screen with a pattern picture and returns it.
inline std::vector<std::uint16_t> FillScreen(std::uint16_t seed) {
  const gfx::Image picture = PatternImage(gfx::kScreenWidth, gfx::kScreenHeight, seed);
  gfx::drawimage(0, 0, &picture);
  return picture.pixels;
}

// A private directory under the system's temporary one, removed with its contents.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "qv-gfx-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold '/'
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to a file of the directory and returns its path.
  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenScreen(gfx::kDepthRgb565); }
  void TearDown() override {
    gfx::closevideo();
    gfx::UseBackend(nullptr);
  }
  void OpenScreen(int depth, gfx::HeadlessBackend::Options options = {}) {
    host_ = &gfx::InstallHeadlessBackend(options);
    ASSERT_TRUE(gfx::initvideo(255, 3));
    ASSERT_TRUE(gfx::setvideomode(gfx::kScreenWidth, gfx::kScreenHeight, depth));
  }
  gfx::HeadlessBackend* host_ = nullptr;
};

// The same test in both modes.
class KitModeTest : public KitTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { OpenScreen(GetParam()); }
};

}  // namespace qv::test
