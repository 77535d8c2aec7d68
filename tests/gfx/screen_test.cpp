// Opening and closing the screen, the mode, the default backend, the exit
// handler, and the headless snapshots.
#include <filesystem>

#include "gfx/png_io.h"
#include "kit_fixture.h"
#include "platform/runtime_error.h"

namespace qv::gfx {
namespace {

using test::KitTest;
using test::PatternImage;
using test::ScreenAt;

class ScreenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    closevideo();
    UseBackend(nullptr);
    SetDefaultBackendFactory(nullptr);
  }
};

TEST_F(ScreenTest, InitVideoWithoutBackendOrFactoryFails) {
  UseBackend(nullptr);
  EXPECT_FALSE(initvideo(255, 3));
  EXPECT_FALSE(lfbactive());
  EXPECT_FALSE(setvideomode(640, 480, kDepthRgb555));
}

TEST_F(ScreenTest, InitVideoCreatesTheDefaultBackend) {
  UseBackend(nullptr);
  HeadlessBackend* made = nullptr;
  SetDefaultBackendFactory([&made] {
    auto backend = std::make_unique<HeadlessBackend>();
    made = backend.get();
    return backend;
  });
  ASSERT_TRUE(initvideo(255, 3));
  EXPECT_EQ(CurrentBackend(), made);
  EXPECT_TRUE(made->is_open());
  EXPECT_TRUE(lfbactive());
}

TEST_F(ScreenTest, InitVideoFailsWhereNoDisplayOpens) {
  InstallHeadlessBackend({.can_open = false});
  EXPECT_FALSE(initvideo(255, 3));
  EXPECT_FALSE(lfbactive());
}

struct ModeCase {
  int width, height, depth;
};

TEST_F(ScreenTest, SetVideoModeRefusesOtherModesAndChangesNothing) {
  HeadlessBackend& host = InstallHeadlessBackend({.has_rgb555 = false});
  ASSERT_TRUE(initvideo(255, 3));
  ASSERT_TRUE(setvideomode(640, 480, kDepthRgb565));
  xorbar(0, 0, 9, 9, 0x1234);
  const std::vector<std::uint16_t> before(framebuffer().begin(), framebuffer().end());
  const ModeCase refused[] = {{640, 480, 512}, {640, 480, 256}, {640, 480, 2048}, {800, 600, 1024}, {320, 200, 512}};
  for (const ModeCase& m : refused) {
    EXPECT_FALSE(setvideomode(m.width, m.height, m.depth)) << m.width << "x" << m.height << " " << m.depth;
    EXPECT_EQ(screendepth(), kDepthRgb565);
    EXPECT_EQ(host.format(), PixelFormat::kRgb565);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), framebuffer().begin()));
    EXPECT_EQ(rgbpixel(0, 255, 0), 0x07E0u);
  }
}

TEST_F(ScreenTest, SetVideoModeClearsTheScreenAndPicksTheFormat) {
  HeadlessBackend& host = InstallHeadlessBackend();
  ASSERT_TRUE(initvideo(255, 3));
  EXPECT_EQ(screendepth(), 0);
  ASSERT_TRUE(setvideomode(640, 480, kDepthRgb555));
  EXPECT_EQ(screendepth(), kDepthRgb555);
  EXPECT_EQ(host.format(), PixelFormat::kRgb555);
  xorbar(0, 0, 639, 479, 0xFFFF);
  ASSERT_TRUE(setvideomode(640, 480, kDepthRgb565));
  EXPECT_EQ(host.format(), PixelFormat::kRgb565);
  EXPECT_TRUE(std::all_of(framebuffer().begin(), framebuffer().end(), [](std::uint16_t p) { return p == 0; }));
}

TEST_F(ScreenTest, ExitHandlersCloseTheScreenOnTheErrorStop) {
  HeadlessBackend& host = InstallHeadlessBackend();
  const int code = platform::RunProgram([] {
    if (!initvideo(255, 3) || !setvideomode(640, 480, kDepthRgb565)) return 1;
    platform::RuntimeStop(2);
  });
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(host.is_open());
  EXPECT_FALSE(lfbactive());
}

TEST_F(ScreenTest, CloseVideoTwiceAndReopen) {
  HeadlessBackend& host = InstallHeadlessBackend();
  ASSERT_TRUE(initvideo(255, 3));
  closevideo();
  closevideo();
  EXPECT_FALSE(host.is_open());
  EXPECT_EQ(screendepth(), 0);
  ASSERT_TRUE(initvideo(255, 3));
  EXPECT_TRUE(setvideomode(640, 480, kDepthRgb555));
  platform::RunExitHandlers();
  EXPECT_FALSE(host.is_open());
}

class SnapshotTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("qv-gfx-snap-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    host_->SetSnapshotDirectory(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    KitTest::TearDown();
  }
  std::filesystem::path dir_;
};

TEST_F(SnapshotTest, SnapshotStepWritesWhatTheUserSees) {
  const Image picture = PatternImage(kScreenWidth, kScreenHeight, 0x0101);
  drawimage(0, 0, &picture);
  host_->script().Snapshot("drawn").Check([] { xorbar(0, 0, 0, 0, 0xFFFF); }).MoveTo(1, 1);
  for (int i = 0; i < 3; ++i) readbuttons();
  const auto shot = ReadPng(dir_ / "drawn.png");
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(ComparePictures(*shot, ScreenPicture(picture.pixels, 640, 480, PixelFormat::kRgb565)), "");
  // The check ran inside the poll: its change is on the screen, not yet shown.
  EXPECT_NE(ScreenAt(0, 0), picture.pixels[0]);
}

TEST_F(SnapshotTest, CompareWithPngFindsAOnePixelDifference) {
  const Image picture = PatternImage(kScreenWidth, kScreenHeight, 0x2222);
  drawimage(0, 0, &picture);
  waitretrace();
  ASSERT_TRUE(host_->SaveSnapshot(dir_ / "golden.png"));
  EXPECT_EQ(host_->CompareWithPng(dir_ / "golden.png"), "");
  xorbar(17, 3, 17, 3, 0xFFFF);
  waitretrace();
  EXPECT_NE(host_->CompareWithPng(dir_ / "golden.png").find("pixel (17, 3)"), std::string::npos);
  EXPECT_NE(host_->CompareWithPng(dir_ / "missing.png"), "");
}

}  // namespace
}  // namespace qv::gfx
