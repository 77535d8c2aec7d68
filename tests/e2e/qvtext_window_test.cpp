// qvtext in a real window: under Xvfb (started here) with no terminal, the
// reader opens its SDL window; keys from xdotool reach it; a screenshot of
// the menu shows the sample font's glyphs in the menu's colours; Esc ends
// it with exit code 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "qvtext_e2e_support.h"
#include "scratch_dir.h"
#include "zip_builder.h"

namespace qv::test::qvtext_e2e {
namespace {

namespace fs = std::filesystem;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t At(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>((y * width + x) * 3);
    return std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
  }
};

// A binary PPM (P6, maxval 255) as ImageMagick writes it with -depth 8.
std::optional<Image> ReadPpm(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Image image;
  if (!(file >> magic >> image.width >> image.height >> maxval) || magic != "P6" || maxval != 255) return std::nullopt;
  file.get();
  image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
  if (!file.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()))) {
    return std::nullopt;
  }
  return image;
}

// True when the cell at column x, row y (from 1) of a window at `scale`
// shows glyph `code` of `font` in ink on paper, pixel for pixel.
bool CellShowsGlyph(const Image& image, int scale, int x, int y, const qv::test::Bytes& font, int code,
                    std::uint32_t ink, std::uint32_t paper) {
  for (int r = 0; r < 16; ++r) {
    const std::uint8_t bits = font[static_cast<std::size_t>(code * 16 + r)];
    for (int k = 0; k < 8; ++k) {
      const std::uint32_t want = (bits >> (7 - k)) & 1 ? ink : paper;
      const int px = ((x - 1) * 8 + k) * scale + scale / 2;
      const int py = ((y - 1) * 16 + r) * scale + scale / 2;
      if (image.At(px, py) != want) return false;
    }
  }
  return true;
}

// An X server of our own: Xvfb picks a free display and names it on a pipe
// (-displayfd), so parallel tests never share one.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ChildOptions server;
    server.argv = {XVFB_PROGRAM, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    server.directory = "/";
    pid_ = SpawnChild(server);
    ::close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c;
    while (::poll(&ready, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (number.empty()) {
      KillChild(pid_);
      pid_ = 0;
      return;
    }
    name_ = ":" + number;
  }
  ~Xvfb() { KillChild(pid_); }
  bool running() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// qvtext started in `folder` with its window on `xvfb` and its runtime
// folder `runtime`; what it prints goes to folder/output.txt.
ChildOptions InWindow(const Xvfb& xvfb, const fs::path& folder, const fs::path& runtime) {
  ChildOptions options;
  options.argv = {QVTEXT_PROGRAM};
  options.environment = {{"DISPLAY", xvfb.name()}, {"XDG_RUNTIME_DIR", runtime.string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  options.directory = folder;
  options.output = folder / "output.txt";
  return options;
}

TEST(QvtextWindow, MenuShowsTheSampleFontsGlyphs) {
  if (!fs::exists(XVFB_PROGRAM) || !HaveProgram("xdotool") || !HaveProgram("import")) {
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.running());
  qv::test::ScratchDir scratch;
  PlaceSampleIssue(scratch.path());
  const fs::path runtime = MakeRuntimeDir(scratch.path());
  const ChildOptions options = InWindow(xvfb, scratch.path(), runtime);
  ChildGuard reader(SpawnChild(options));
  const std::string x_display = "DISPLAY=" + xvfb.name() + " ";
  std::string window;
  ASSERT_TRUE(WaitUntil([&] {
    window = Shell(x_display + "xdotool search --name 'QuEnVoRa #1 - qvtext' 2>/dev/null");
    return !window.empty();
  })) << ReadText(scratch.path() / "output.txt");
  window = window.substr(0, window.find('\n'));
  Shell(x_display + "xdotool windowfocus " + window + " 2>/dev/null");

  const qv::test::Bytes font = qv::test::ReadFileBytes(QV_SAMPLE_FONT);
  const qvtext::ContentsTable contents = SampleContents();
  ASSERT_GT(contents.entry_count, 0);
  const int first_title_code = static_cast<std::uint8_t>(contents.Entry(1).title[0]);
  const bool first_is_article = contents.Entry(1).kind == qvtext::EntryKind::kArticle;
  std::optional<Image> shot;
  int scale = 0;
  // True when the window's cell x, y shows glyph `code` in ink on paper.
  auto shows_in = [&](const qv::test::Bytes& glyphs, int x, int y, int code, std::uint32_t ink, std::uint32_t paper) {
    Shell(x_display + "import -window " + window + " -depth 8 ppm:" + (scratch.path() / "shot.ppm").string() + " 2>/dev/null");
    shot = ReadPpm(scratch.path() / "shot.ppm");
    if (!shot || shot->width % 640 != 0 || shot->width / 640 * 400 != shot->height) return false;
    scale = shot->width / 640;
    return CellShowsGlyph(*shot, scale, x, y, glyphs, code, ink, paper);
  };
  auto shows = [&](int x, int y, int code, std::uint32_t ink, std::uint32_t paper) {
    return shows_in(font, x, y, code, ink, paper);
  };
  // Keys typed while members are extracted are discarded, so each key
  // waits for the screen that reads it: any key after the intro text, then
  // Space at the choice (the "<" of "<SZ\xA2K\x94Z>" on row 19) skips the picture.
  // The intro text is drawn with the built-in set, before font1.bin loads.
  const qv::test::Bytes rom_font = qv::test::ReadFileBytes(QV_ROM_FONT);
  ASSERT_TRUE(WaitUntil([&] { return shows_in(rom_font, 1, 6, 'N', 0xAAAAAA, 0); }));
  Shell(x_display + "xdotool key Return");
  ASSERT_TRUE(WaitUntil([&] { return shows(1, 19, '<', 0xAAAAAA, 0); })) << ReadText(scratch.path() / "output.txt");
  Shell(x_display + "xdotool key space");
  ASSERT_TRUE(WaitUntil([&] { return shows(2, 1, 'Q', 0xFFFFFF, 0x0000AA); })) << ReadText(scratch.path() / "output.txt");
  // The vertical header, the page indicator and the highlighted first title.
  EXPECT_TRUE(CellShowsGlyph(*shot, scale, 2, 12, font, 0xF4, 0xFFFFFF, 0x0000AA));
  EXPECT_TRUE(CellShowsGlyph(*shot, scale, 2, 13, font, 0xF5, 0xFFFFFF, 0x0000AA));
  EXPECT_TRUE(CellShowsGlyph(*shot, scale, 79, 9, font, 'O', 0xFFFFFF, 0x0000AA));
  EXPECT_TRUE(CellShowsGlyph(*shot, scale, 4, 1, font, first_title_code, 0x0000AA,
                             first_is_article ? 0xAAAAAA : 0x00AA00));

  // Alt+X reads as 0 and its scan code, which the menu ignores (as Esc it
  // would end the program); the keypad's Down moves the highlight.
  Shell(x_display + "xdotool key alt+x sleep 0.3");
  Shell(x_display + "xdotool key KP_Down");
  const int second_title_code = static_cast<std::uint8_t>(contents.Entry(2).title[0]);
  const bool second_is_article = contents.Entry(2).kind == qvtext::EntryKind::kArticle;
  EXPECT_TRUE(WaitUntil([&] {
    return shows(4, 2, second_title_code, 0x0000AA, second_is_article ? 0xAAAAAA : 0x00AA00);
  })) << "the keypad's Down did not move the highlight";

  Shell(x_display + "xdotool key Escape");
  EXPECT_EQ(reader.Wait(std::chrono::seconds(20)), 0) << ReadText(scratch.path() / "output.txt");
  EXPECT_EQ(qv::test::LeftOnDriveC(runtime / "quenvora"), std::vector<std::string>{});
}

// The run-time error stop in the window: "Runtime error 2 at …" in the ROM
// set stays there until a key, and the program then ends with 2.
TEST(QvtextWindow, TheErrorStopIsShownInTheWindowUntilAKey) {
  if (!fs::exists(XVFB_PROGRAM) || !HaveProgram("xdotool") || !HaveProgram("import")) {
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.running());
  qv::test::ScratchDir scratch;  // no quenvora.dat: the intro's key leads to error 2
  const fs::path runtime = MakeRuntimeDir(scratch.path());
  const ChildOptions options = InWindow(xvfb, scratch.path(), runtime);
  const pid_t pid = SpawnChild(options);
  ChildGuard reader(pid);
  const std::string x_display = "DISPLAY=" + xvfb.name() + " ";
  std::string window;
  ASSERT_TRUE(WaitUntil([&] {
    window = Shell(x_display + "xdotool search --name 'QuEnVoRa #1 - qvtext' 2>/dev/null");
    return !window.empty();
  }));
  window = window.substr(0, window.find('\n'));
  Shell(x_display + "xdotool windowfocus " + window + " 2>/dev/null");
  const qv::test::Bytes rom_font = qv::test::ReadFileBytes(QV_ROM_FONT);
  auto shows = [&](int x, int y, int code) {
    Shell(x_display + "import -window " + window + " -depth 8 ppm:" + (scratch.path() / "shot.ppm").string() + " 2>/dev/null");
    std::optional<Image> shot = ReadPpm(scratch.path() / "shot.ppm");
    if (!shot || shot->width % 640 != 0 || shot->width / 640 * 400 != shot->height) return false;
    return CellShowsGlyph(*shot, shot->width / 640, x, y, rom_font, code, 0xAAAAAA, 0);
  };
  ASSERT_TRUE(WaitUntil([&] { return shows(1, 6, 'N'); }));
  Shell(x_display + "xdotool key Return");
  const std::string report = "Runtime error 2 at ";
  EXPECT_TRUE(WaitUntil([&] {
    for (std::size_t i = 0; i < report.size(); ++i) {
      if (!shows(static_cast<int>(i) + 1, 1, static_cast<std::uint8_t>(report[i]))) return false;
    }
    return true;
  })) << ReadText(scratch.path() / "output.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(WaitChild(pid, std::chrono::milliseconds(0)).has_value()) << "it did not wait for the user";
  Shell(x_display + "xdotool key space");
  EXPECT_EQ(reader.Wait(std::chrono::seconds(20)), 2);
  EXPECT_NE(ReadText(scratch.path() / "output.txt").find("Runtime error 2 at "), std::string::npos);
}

// Closing the window (Ctrl-Break at the key read: "^C", 255) or SIGTERM
// (the signal's own end) with the working copy made: nothing is left on
// drive C: either way.
TEST(QvtextWindow, ClosedOrSignalledItLeavesNothingOnDriveC) {
  const std::string window_manager = Shell("command -v evilwm");
  if (!fs::exists(XVFB_PROGRAM) || !HaveProgram("xdotool") || window_manager.empty()) {
    GTEST_SKIP() << "Xvfb, xdotool or evilwm is not installed";
  }
  struct Way {
    const char* name;
    int exit_status;
  };
  for (const Way way : {Way{"close", 255}, Way{"SIGTERM", 128 + SIGTERM}}) {
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.running());
    ChildOptions manager;
    manager.argv = {window_manager.substr(0, window_manager.find('\n')), "-fn", "fixed"};
    manager.environment = {{"DISPLAY", xvfb.name()}};
    manager.directory = "/";
    ChildGuard manager_guard(SpawnChild(manager));
    qv::test::ScratchDir scratch;
    PlaceSampleIssue(scratch.path());
    const fs::path runtime = MakeRuntimeDir(scratch.path());
    const pid_t pid = SpawnChild(InWindow(xvfb, scratch.path(), runtime));
    ChildGuard reader(pid);
    const std::string x_display = "DISPLAY=" + xvfb.name() + " ";
    std::string window;
    ASSERT_TRUE(WaitUntil([&] {
      window = Shell(x_display + "xdotool search --onlyvisible --name 'QuEnVoRa #1 - qvtext' 2>/dev/null");
      return !window.empty();
    })) << way.name;
    window = window.substr(0, window.find('\n'));
    // Any key passes the intro text; the data archive is then written.
    ASSERT_TRUE(WaitUntil([&] {
      Shell(x_display + "xdotool windowfocus " + window + " key Return 2>/dev/null");
      return !qv::test::LeftDataArchive(runtime / "quenvora").empty();
    })) << way.name;
    if (way.exit_status == 255) {
      // evilwm asks the window under the pointer to close on Ctrl+Alt+Escape.
      Shell(x_display + "xdotool mousemove --window " + window + " 100 100 key ctrl+alt+Escape 2>/dev/null");
    } else {
      ::kill(pid, SIGTERM);
    }
    EXPECT_EQ(reader.Wait(std::chrono::seconds(20)), way.exit_status) << way.name;
    EXPECT_EQ(qv::test::LeftOnDriveC(runtime / "quenvora"), std::vector<std::string>{}) << way.name;
  }
}

// A display named but served by nobody: SDL would fall back to a driver
// that shows nothing and the reader would wait for a key for ever; it says
// so and ends with 1 instead (the limit only catches that hang).
TEST(QvtextWindow, WithAnUnreachableDisplayAndNoTerminalItSaysSoAndFails) {
  qv::test::ScratchDir scratch;
  PlaceSampleIssue(scratch.path());
  ChildOptions options;
  options.argv = {QVTEXT_PROGRAM};
  options.environment = {{"DISPLAY", ":64999"}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", MakeRuntimeDir(scratch.path()).string()}};
  options.directory = scratch.path();
  options.output = scratch.path() / "output.txt";
  ChildGuard reader(SpawnChild(options));
  EXPECT_EQ(reader.Wait(std::chrono::seconds(60)), 1);
  EXPECT_NE(ReadText(scratch.path() / "output.txt").find("needs a terminal or a display"), std::string::npos)
      << ReadText(scratch.path() / "output.txt");
}

TEST(QvtextWindow, WithNeitherTerminalNorDisplayItSaysSoAndFails) {
  qv::test::ScratchDir scratch;
  ChildOptions options;
  options.argv = {QVTEXT_PROGRAM};
  options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  options.directory = scratch.path();
  options.output = scratch.path() / "output.txt";
  ChildGuard reader(SpawnChild(options));
  EXPECT_EQ(reader.Wait(std::chrono::seconds(20)), 1);
  EXPECT_NE(ReadText(scratch.path() / "output.txt").find("needs a terminal or a display"), std::string::npos);
  EXPECT_FALSE(fs::exists("quenvora.tmp"));
}

}  // namespace
}  // namespace qv::test::qvtext_e2e
