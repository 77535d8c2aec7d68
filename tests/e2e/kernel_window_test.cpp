// The real program in a real window: `kernel` on the sample issue under a
// private Xvfb, driven by xdotool; its screens captured from the X server
// equal the headless snapshots of the same states. Also leaving by SIGTERM,
// Ctrl-C and SIGHUP, and the start without any display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gfx/png_io.h"
#include "kernel_e2e_common.h"
#include "tests/support/x_display.h"

extern char** environ;

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kScreenTimeout = std::chrono::seconds(15);
constexpr auto kExitTimeout = std::chrono::seconds(15);

// The environment of the reader as a child: ours without `unset`, drive C:
// in `runtime_dir`, and no leak report (SDL's X11 driver leaks inside the
// libraries it loads).
std::vector<std::string> ChildEnvironment(const fs::path& runtime_dir, const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "XDG_RUNTIME_DIR" || name == "ASAN_OPTIONS") continue;
    if (std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
    env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + runtime_dir.string());
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// The reader as a child process in the current directory, with drive C:
// in the scratch directory and its console in a file.
class KernelProcess {
 public:
  KernelProcess(const fs::path& runtime_dir, const std::vector<std::string>& unset = {},
                std::vector<std::string> arguments = {})
      : env_(ChildEnvironment(runtime_dir, unset)) {
    std::vector<char*> envp = Pointers(env_);
    arguments.insert(arguments.begin(), QV_KERNEL_BINARY);
    std::vector<char*> argv = Pointers(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "console.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "console.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, QV_KERNEL_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~KernelProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // Still running (not ended, whatever its exit code would be).
  bool Running() const {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  void Signal(int signal_number) const { kill(pid_, signal_number); }
  // The exit code, or nothing when it is still running at the deadline
  // (then it is killed) or ended by a signal.
  std::optional<int> Wait() {
    const auto deadline = Clock::now() + kExitTimeout;
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  std::vector<std::string> env_;
  pid_t pid_ = -1;
};

class RealWindow : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << why;
    WriteSampleIssue();
    fs::create_directory(runtime_dir_);
    fs::permissions(runtime_dir_, fs::perms::owner_all, fs::perm_options::replace);
  }

  bool FindWindow() {
    if (!display_.Run("xdotool search --sync --onlyvisible --name 'QuEnVoRa #1'")) return false;
    int width = 0;
    const std::string command = "xwininfo -name 'QuEnVoRa #1' 2>/dev/null";
    FILE* info = popen(("DISPLAY=" + std::string(std::getenv("DISPLAY")) + " " + command).c_str(), "r");
    if (info == nullptr) return false;
    char line[256];
    while (std::fgets(line, sizeof line, info) != nullptr) std::sscanf(line, " Width: %d", &width);
    pclose(info);
    scale_ = width / 640;
    return scale_ >= 1 && display_.WindowOrigin("QuEnVoRa #1", left_, top_);
  }

  // Empty when the window shows the picture (each screen pixel a square of
  // scale x scale); else the first difference.
  std::string Difference(const gfx::RgbPicture& shot, const gfx::RgbPicture& expected) const {
    for (int y = 0; y < 480 * scale_; ++y) {
      for (int x = 0; x < 640 * scale_; ++x) {
        const std::uint8_t* want = &expected.rgb[(static_cast<std::size_t>(y / scale_) * 640 + x / scale_) * 3];
        const std::uint8_t* got = &shot.rgb[(static_cast<std::size_t>(top_ + y) * shot.width + left_ + x) * 3];
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
          return "screen pixel (" + std::to_string(x / scale_) + ", " + std::to_string(y / scale_) + ") differs";
        }
      }
    }
    return {};
  }

  // Waits until the window shows the golden snapshot; the last difference.
  std::string WaitForScreen(const std::string& golden) {
    const std::optional<gfx::RgbPicture> expected = gfx::ReadPng(GoldenPath(golden));
    if (!expected) return "no golden snapshot " + golden;
    std::string difference = "no capture";
    const auto deadline = Clock::now() + kScreenTimeout;
    while (Clock::now() < deadline) {
      const std::optional<gfx::RgbPicture> shot = display_.Capture();
      if (shot) {
        difference = Difference(*shot, *expected);
        if (difference.empty()) return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return golden + ": " + difference;
  }

  // Desktop coordinates of a screen pixel: the middle of its square.
  std::string At(Point p) const {
    return std::to_string(left_ + p.x * scale_ + scale_ / 2) + " " + std::to_string(top_ + p.y * scale_ + scale_ / 2);
  }
  // A click held for a tenth of a second, as a hand does.
  bool ClickAt(Point p) {
    return display_.Run("xdotool mousemove " + At(p) + " sleep 0.1 mousedown 1 sleep 0.1 mouseup 1 sleep 0.2");
  }
  bool MoveTo(Point p) { return display_.Run("xdotool mousemove " + At(p) + " sleep 0.2"); }

  // Waits until the file exists (the reader has got that far).
  // Waits for a member's working copy in the reader's run directory.
  bool WaitForWorkingCopy(const std::string& member) const {
    const auto deadline = Clock::now() + kScreenTimeout;
    while (Clock::now() < deadline) {
      const std::vector<std::string> left = test::LeftOnDriveC(drive_c_);
      if (std::find(left.begin(), left.end(), member) != left.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names = FilesHere();
    std::erase_if(names, [](const std::string& name) { return name.rfind("console.", 0) == 0; });
    return names;
  }

  XDisplay display_;
  fs::path runtime_dir_ = scratch_.path() / "runtime";
  fs::path drive_c_ = runtime_dir_ / "quenvora";
  int left_ = 0;
  int top_ = 0;
  int scale_ = 1;
};

TEST_F(RealWindow, GivenSampleIssue_WhenReadWithTheMouse_ThenTheWindowShowsTheHeadlessScreens) {
  KernelProcess kernel(runtime_dir_);
  ASSERT_TRUE(kernel.started());
  ASSERT_TRUE(FindWindow());
  EXPECT_EQ(WaitForScreen("presentation"), "");
  ASSERT_TRUE(ClickAt(kRestAt));
  EXPECT_EQ(WaitForScreen("contents"), "");
  ASSERT_TRUE(ClickAt(RowAt(6)));
  ASSERT_TRUE(ClickAt(kNextAt));
  EXPECT_EQ(WaitForScreen("article"), "");
  ASSERT_TRUE(ClickAt(kQuitAt));
  ASSERT_TRUE(ClickAt(kQuitAt));
  EXPECT_EQ(WaitForScreen("end"), "");
  ASSERT_TRUE(ClickAt(kQuitAt));
  EXPECT_EQ(kernel.Wait(), 0);
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"quenvora.dat"});
  EXPECT_EQ(test::LeftOnDriveC(drive_c_), std::vector<std::string>{});
}

// Without a window manager nothing makes the window full screen: F11 (and
// a second F11) leaves it where it is, showing the screen at its scale,
// and clicks land where they did.
TEST_F(RealWindow, GivenNoWindowManager_WhenF11PressedTwice_ThenTheWindowAndItsClicksStayRight) {
  KernelProcess kernel(runtime_dir_);
  ASSERT_TRUE(kernel.started());
  ASSERT_TRUE(FindWindow());
  ASSERT_EQ(WaitForScreen("presentation"), "");
  ASSERT_TRUE(MoveTo(kRestAt));
  ASSERT_TRUE(display_.Run("xdotool key F11 sleep 0.5"));
  EXPECT_EQ(WaitForScreen("presentation"), "");
  ASSERT_TRUE(display_.Run("xdotool key F11 sleep 0.5"));
  EXPECT_EQ(WaitForScreen("presentation"), "");
  ASSERT_TRUE(ClickAt(kRestAt));
  EXPECT_EQ(WaitForScreen("contents"), "");
  ASSERT_TRUE(ClickAt(RowAt(6)));
  ASSERT_TRUE(ClickAt(kNextAt));
  EXPECT_EQ(WaitForScreen("article"), "");
  kernel.Signal(SIGTERM);
  EXPECT_EQ(kernel.Wait(), 0);
}

// A skin whose pictures take long to decode: the loading line drawn before
// them is in the window while they load, not only in the framebuffer.
TEST_F(RealWindow, GivenASlowSkin_WhenStarting_ThenTheWindowShowsTheLoadingLine) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is missing";
  // 25 million pixels of noise decode for about half a second each; the
  // reader then draws each as a plain picture (it is not 640x480).
  ASSERT_EQ(std::system("convert -size 5000x5000 xc: +noise Random -quality 90 big.jpg"), 0);
  const test::Bytes big = test::ReadFileBytes("big.jpg");
  Issue().Member("load.jpg", big).Member("presents.jpg", big).Member("end.jpg", big).WriteZip("slow.zip");
  fs::remove("big.jpg");
  KernelProcess kernel(runtime_dir_, {}, {"-skin", "slow.zip"});
  ASSERT_TRUE(kernel.started());
  ASSERT_TRUE(FindWindow());
  // The loading line "QuEnVoRa betöltése…" in white from (157, 216), the
  // rest of the screen black.
  auto shows_loading_line = [&](const gfx::RgbPicture& shot) {
    auto at = [&](int x, int y) {
      const std::uint8_t* p =
          &shot.rgb[(static_cast<std::size_t>(top_ + y * scale_) * shot.width + left_ + x * scale_) * 3];
      return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    };
    int white = 0;
    for (int y = 216; y < 232; ++y) {
      for (int x = 157; x < 157 + 8 * 20; ++x) white += at(x, y) == 0xFFFFFF ? 1 : 0;
    }
    return white > 100 && at(10, 10) == 0 && at(600, 400) == 0;
  };
  bool seen = false;
  const auto deadline = Clock::now() + kScreenTimeout;
  while (!seen && Clock::now() < deadline && kernel.Running()) {
    const std::optional<gfx::RgbPicture> shot = display_.Capture();
    seen = shot && shows_loading_line(*shot);
  }
  EXPECT_TRUE(seen) << "the loading line never reached the window";
  kernel.Signal(SIGTERM);
  EXPECT_EQ(kernel.Wait(), 0);
}

// The run-time error stop in the window: "Runtime error 2 at …" in the
// ROM character set from the top left, there until a key, then exit 2.
TEST_F(RealWindow, GivenAMissingArticle_WhenOpened_ThenTheWindowShowsTheErrorStopUntilAKey) {
  Issue().Script(EntryLine('C', "Nincs meg", "nincs.txt")).WriteDataFile();
  KernelProcess kernel(runtime_dir_);
  ASSERT_TRUE(kernel.started());
  ASSERT_TRUE(FindWindow());
  ASSERT_EQ(WaitForScreen("presentation"), "");
  ASSERT_TRUE(ClickAt(kRestAt));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(ClickAt(RowAt(1)));
  const test::Bytes rom_font = test::ReadFileBytes(QV_ROM_FONT);
  const std::string report = "Runtime error 2 at ";
  auto shows_report = [&](const gfx::RgbPicture& shot) {
    for (std::size_t i = 0; i < report.size(); ++i) {
      for (int r = 0; r < 16; ++r) {
        const std::uint8_t bits = rom_font[static_cast<std::size_t>(static_cast<std::uint8_t>(report[i]) * 16 + r)];
        for (int k = 0; k < 8; ++k) {
          const int x = left_ + (static_cast<int>(i) * 8 + k) * scale_;
          const int y = top_ + r * scale_;
          const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
          const std::uint8_t want = (bits >> (7 - k)) & 1 ? 0xAA : 0;
          if (p[0] != want || p[1] != want || p[2] != want) return false;
        }
      }
    }
    return true;
  };
  bool seen = false;
  const auto deadline = Clock::now() + kScreenTimeout;
  while (!seen && Clock::now() < deadline && kernel.Running()) {
    const std::optional<gfx::RgbPicture> shot = display_.Capture();
    seen = shot && shows_report(*shot);
  }
  EXPECT_TRUE(seen) << "the report never reached the window";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(kernel.Running()) << "it did not wait for the user";
  ASSERT_TRUE(display_.Run("xdotool key space"));
  EXPECT_EQ(kernel.Wait(), 2);
}

class Interrupted : public RealWindow, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupted, GivenOpenArticle_WhenSignalled_ThenItEndsAtOnceLikeANormalEnd) {
  KernelProcess kernel(runtime_dir_);
  ASSERT_TRUE(kernel.started());
  ASSERT_TRUE(FindWindow());
  ASSERT_EQ(WaitForScreen("presentation"), "");
  ASSERT_TRUE(ClickAt(kRestAt));
  ASSERT_EQ(WaitForScreen("contents"), "");
  ASSERT_TRUE(ClickAt(RowAt(6)));
  ASSERT_TRUE(WaitForWorkingCopy("cikk04.txt"));
  kernel.Signal(GetParam());
  EXPECT_EQ(kernel.Wait(), 0);
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"quenvora.dat"});
  EXPECT_EQ(test::LeftOnDriveC(drive_c_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& case_info) {
                           return std::string(case_info.param == SIGTERM  ? "SigTerm"
                                              : case_info.param == SIGHUP ? "HangUp"
                                                                          : "CtrlC");
                         });

// qvtext on an 80x25 pseudo terminal in its own folder, with the same drive
// C: as the window's reader (one user), its output drained as it comes.
class QvtextOnTerminal {
 public:
  QvtextOnTerminal(const fs::path& dir, const fs::path& runtime_dir) {
    std::vector<std::string> unset = kNoDisplay;
    unset.push_back("TERM");
    env_ = ChildEnvironment(runtime_dir, unset);
    env_.push_back("TERM=xterm");
    std::vector<char*> envp = Pointers(env_);
    char* argv[] = {const_cast<char*>(QV_QVTEXT_BINARY), nullptr};
    winsize size{25, 80, 0, 0};
    pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      execve(QV_QVTEXT_BINARY, argv, envp.data());
      _exit(127);
    }
  }
  ~QvtextOnTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
  }
  bool started() const { return pid_ > 0; }
  // Types the keys once the reader has drawn what it had to draw (no output
  // for a while): keys typed during an extraction would be drained unread.
  void Type(const std::string& keys) {
    WaitQuiet();
    if (write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "typing";
  }
  std::optional<int> Wait() {
    const auto deadline = Clock::now() + kExitTimeout;
    int status = 0;
    while (Clock::now() < deadline) {
      Drain(50);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  // Reads what is there within `ms`; false when nothing came.
  bool Drain(int ms) {
    pollfd ready{terminal_, POLLIN, 0};
    if (poll(&ready, 1, ms) != 1) return false;
    char buffer[4096];
    return read(terminal_, buffer, sizeof buffer) > 0;
  }
  void WaitQuiet() {
    const auto deadline = Clock::now() + kScreenTimeout;
    while (Clock::now() < deadline && Drain(400)) {
    }
  }
  std::vector<std::string> env_;
  int terminal_ = -1;
  pid_t pid_ = -1;
};

// Two readers of one user at once, each quitting first in turn: each keeps
// its own working copy, so every article still opens after the other has
// ended, both end with 0, and nothing is left on drive C:.
TEST_F(RealWindow, GivenQvtextBeside_WhenEitherEndsFirst_ThenTheOtherStillOpensArticles) {
  const fs::path other = scratch_.path() / "other";
  fs::create_directory(other);
  fs::copy_file("quenvora.dat", other / "quenvora.dat");
  const std::string kOpenSecondEntry = "\x1b[B\r";  // Down, Enter: the first article
  for (const bool window_ends_first : {false, true}) {
    SCOPED_TRACE(window_ends_first ? "the window's reader ends first" : "qvtext ends first");
    KernelProcess kernel(runtime_dir_);
    ASSERT_TRUE(kernel.started());
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(WaitForScreen("presentation"), "");
    ASSERT_TRUE(ClickAt(kRestAt));
    ASSERT_EQ(WaitForScreen("contents"), "");
    QvtextOnTerminal text(other, runtime_dir_);
    ASSERT_TRUE(text.started());
    text.Type("x");  // the intro's key
    text.Type(" ");  // past the loading lines, straight to the menu
    text.Type(kOpenSecondEntry);
    text.Type("\x1b");  // back to the menu
    if (window_ends_first) {
      ASSERT_TRUE(ClickAt(kQuitAt));
      ASSERT_EQ(WaitForScreen("end"), "");
      ASSERT_TRUE(ClickAt(kQuitAt));
      EXPECT_EQ(kernel.Wait(), 0);
      text.Type(kOpenSecondEntry);  // its copy is still there: no Runtime error 2
      text.Type("\x1b");
      text.Type("\x1b");
      EXPECT_EQ(text.Wait(), 0);
    } else {
      text.Type("\x1b");
      EXPECT_EQ(text.Wait(), 0);
      ASSERT_TRUE(ClickAt(RowAt(6)));
      ASSERT_TRUE(ClickAt(kNextAt));
      EXPECT_EQ(WaitForScreen("article"), "");
      ASSERT_TRUE(ClickAt(kQuitAt));
      ASSERT_TRUE(ClickAt(kQuitAt));
      ASSERT_EQ(WaitForScreen("end"), "");
      ASSERT_TRUE(ClickAt(kQuitAt));
      EXPECT_EQ(kernel.Wait(), 0);
    }
    EXPECT_EQ(test::LeftOnDriveC(drive_c_), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(drive_c_)) << "no run directory left";
  }
}

TEST_F(RealWindow, GivenOpenPicture_WhenWindowClosed_ThenItEndsAtOnceLikeANormalEnd) {
  if (!display_.StartWindowManager()) GTEST_SKIP() << "no window manager to ask the window to close";
  KernelProcess kernel(runtime_dir_);
  ASSERT_TRUE(kernel.started());
  ASSERT_TRUE(FindWindow());
  ASSERT_EQ(WaitForScreen("presentation"), "");
  ASSERT_TRUE(ClickAt(kRestAt));
  ASSERT_EQ(WaitForScreen("contents"), "");
  ASSERT_TRUE(ClickAt(RowAt(13)));
  ASSERT_TRUE(WaitForWorkingCopy("kep1.jpg"));
  // evilwm asks the window under the pointer to close on Ctrl+Alt+Escape.
  ASSERT_TRUE(display_.Run("xdotool key ctrl+alt+Escape"));
  EXPECT_EQ(kernel.Wait(), 0);
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"quenvora.dat"});
  EXPECT_EQ(test::LeftOnDriveC(drive_c_), std::vector<std::string>{});
}

// Without a display: the two lines of the video failure path, the key wait
// over at once (no terminal), exit code 0, nothing left on drive C:.
TEST_F(ReaderTest, GivenNoDisplay_WhenStarted_ThenTheVideoFailurePathEndsWithZero) {
  WriteSampleIssue();
  const fs::path runtime_dir = scratch_.path() / "runtime";
  fs::create_directory(runtime_dir);
  fs::permissions(runtime_dir, fs::perms::owner_all, fs::perm_options::replace);
  KernelProcess kernel(runtime_dir, kNoDisplay);
  ASSERT_TRUE(kernel.started());
  EXPECT_EQ(kernel.Wait(), 0);
  const std::string console(reinterpret_cast<const char*>(test::ReadFileBytes("console.out").data()),
                            test::ReadFileBytes("console.out").size());
  EXPECT_NE(console.find("A te gépeden az újság nem fog futni, bocsi.\nIndítsd el inkább a qvtext.exét!\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(test::LeftOnDriveC(runtime_dir / "quenvora"), std::vector<std::string>{});
}

// /tmp/quenvora-<uid> made first by another user no longer keeps the reader
// from starting: it works in the user's cache instead and says so.
TEST_F(ReaderTest, GivenTheTmpPlaceTakenByAnotherUser_WhenStarted_ThenItWorksInTheCacheAndSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a directory to another user";
  WriteSampleIssue();
  const fs::path tmp = scratch_.path() / "tmp";
  const fs::path taken = tmp / ("quenvora-" + std::to_string(::getuid()));
  fs::create_directories(taken);
  ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
  const fs::path home = scratch_.path() / "home";
  fs::create_directory(home);
  // The child's TMPDIR and HOME are ours for a moment; no usable
  // XDG_RUNTIME_DIR (empty).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& [name, value] : {std::pair<const char*, fs::path>{"HOME", home}, {"TMPDIR", tmp}}) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    ::setenv(name, value.c_str(), 1);
  }
  KernelProcess kernel("", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_CACHE_HOME"});
  for (const auto& [name, value] : saved) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ASSERT_TRUE(kernel.started());
  EXPECT_EQ(kernel.Wait(), 0);
  const test::Bytes err = test::ReadFileBytes("console.err");
  EXPECT_EQ(std::string(err.begin(), err.end()), "kernel: working in " + (home / ".cache" / "quenvora").string() +
                                                     ", since " + taken.string() +
                                                     " belongs to another user (uid 65534)\n");
  EXPECT_EQ(test::LeftOnDriveC(home / ".cache" / "quenvora"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(taken));
}

// On a terminal without a display: the terminal is cleared, the lines come
// as UTF-8, and the key of the video failure path is read from the terminal.
TEST_F(ReaderTest, GivenTerminalWithoutDisplay_WhenStarted_ThenItWaitsForAKeyFromTheTerminal) {
  WriteSampleIssue();
  const fs::path runtime_dir = scratch_.path() / "runtime";
  fs::create_directory(runtime_dir);
  fs::permissions(runtime_dir, fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> env = ChildEnvironment(runtime_dir, kNoDisplay);
  std::vector<char*> envp = Pointers(env);
  char* argv[] = {const_cast<char*>(QV_KERNEL_BINARY), nullptr};

  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execve(QV_KERNEL_BINARY, argv, envp.data());
    _exit(127);
  }
  std::string shown;
  const auto deadline = Clock::now() + kExitTimeout;
  while (shown.find("qvtext.exét!") == std::string::npos && Clock::now() < deadline) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) != 1) continue;
    char buffer[512];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(shown.rfind("\x1b[H\x1b[2J", 0), 0u) << "the terminal is cleared first";
  EXPECT_NE(shown.find("■ Képernyő:\r\nA te gépeden az újság nem fog futni, bocsi.\r\n"), std::string::npos) << shown;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it waits for a key";
  ASSERT_EQ(write(terminal, "x", 1), 1);
  const auto exit_deadline = Clock::now() + kExitTimeout;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < exit_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(terminal);
  ASSERT_EQ(ended, pid) << "the key ends the wait";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace qv::test::kernel_e2e
