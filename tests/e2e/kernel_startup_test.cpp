// Start-up and shut-down end to end: the presentation and end waits, the
// console lines, the -skin rules, the video failure path and the files a
// run leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "gfx/kit.h"
#include "kernel_harness.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

// 13 is the ASCII carriage return, the code a DOS keyboard read gives for Enter.
constexpr int kEnter = 13;

// The end screen: a press leaves it (the WaitForClickOrKey after it ends at
// once while the button is held).
Script& LeaveEndScreen(Script& script) { return script.Press(gfx::kLeftButton); }

// Only queues steps; nothing is played until RunKernel. The left press is never released, so the
// run ends with the button held.
Script& QuitReader(Script& script) { return LeaveEndScreen(Click(script, kQuitAt.x, kQuitAt.y)); }

// One heading row and one article row keep the contents to a single page, which ShowsContents
// relies on. The byte FE is the filled square of code page 437. Call it before RunKernel, from the
// scratch directory, because quenvora.dat is written to the current one.
void WriteSmallIssue() {
  Issue().Script(EntryLine('R', "\xFE\xFE Rovat", "") + EntryLine('C', "Egy cikk", "cikk.txt"))
      .Member("cikk.txt", NumberedArticle(3))
      .WriteDataFile();
}

class Startup : public KernelTest {
 protected:
  // The rectangle defaults to the whole 640 x 480 screen, so every pixel outside the pointer's box
  // has to match the picture in the given sample folder.
  bool ShowsPresentation(const std::string& skin = "skin") const {
    return screen().ShowsPicture(Expected(skin + "/presents.jpg"), gfx::kImageJpeg);
  }
  // The contents screen is recognised by its page line alone. Queue a move to kRestAt first:
  // pixels under the pointer are skipped, so a pointer resting on the line would weaken the probe.
  bool ShowsContents() const { return screen().ShowsText(500, 457, "Oldal: 1/1", Green()); }
};

struct PresentationCase {
  const char* name;
  // Appends the user's steps to the script. The second argument is a check the case can queue
  // between its own steps, to show that a step did not end the wait.
  std::function<void(Script&, const std::function<void()>& still_shown)> user;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the object's bytes.
void PrintTo(const PresentationCase& c, std::ostream* os) { *os << c.name; }

class PresentationWait : public Startup, public ::testing::WithParamInterface<PresentationCase> {};

TEST_P(PresentationWait, GivenPresentation_WhenUserActs_ThenOnlyAKeyOrOneButtonAloneEndsIt) {
  WriteSmallIssue();
  const auto still_shown = [this] { EXPECT_TRUE(ShowsPresentation()) << "the presentation should still show"; };
  // Proves the presentation is up before the user acts; otherwise a run that skipped it could
  // still pass the contents check below.
  script().WaitFrames(1).Check(still_shown);
  GetParam().user(script(), still_shown);
  // The pause lets the program reach the contents screen. The key check then shows that the ending
  // key was consumed and cannot act on the contents as well.
  script().WaitFrames(kSettleFrames).MoveTo(kRestAt.x, kRestAt.y).WaitFrames(2).Check([this] {
    EXPECT_TRUE(ShowsContents());
    EXPECT_FALSE(host_->KeyPending()) << "the key that ended the wait is read";
  });
  QuitReader(script());
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(script().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Users, PresentationWait,
    ::testing::Values(
        PresentationCase{"Key", [](Script& s, auto&) { s.Key(kEnter); }},
        PresentationCase{"ExtendedKey", [](Script& s, auto&) { s.ExtendedKey(0x48); }},
        PresentationCase{"LeftAlone",
                         [](Script& s, auto&) { s.Press(gfx::kLeftButton).WaitFrames(2).Release(gfx::kLeftButton); }},
        PresentationCase{"RightAlone",
                         [](Script& s, auto&) { s.Press(gfx::kRightButton).WaitFrames(2).Release(gfx::kRightButton); }},
        PresentationCase{"BothTogetherThenReleaseOne",
                         [](Script& s, const std::function<void()>& still_shown) {
                           // Left and right held together for 30 frames must not end the wait.
                           // Releasing the right one leaves left alone, which does, with no new
                           // press needed.
                           s.Press(gfx::kLeftButton | gfx::kRightButton).WaitFrames(30).Check(still_shown);
                           s.Release(gfx::kRightButton).WaitFrames(2).Release(gfx::kLeftButton);
                         }},
        PresentationCase{"MiddleThenKey",
                         [](Script& s, const std::function<void()>& still_shown) {
                           // The middle button ends nothing, neither while held nor once released,
                           // so the picture is checked after both; the Enter that follows is what
                           // ends the wait.
                           s.Press(gfx::kMiddleButton).WaitFrames(30).Check(still_shown);
                           s.Release(gfx::kMiddleButton).WaitFrames(2).Check(still_shown).Key(kEnter);
                         }}),
    [](const ::testing::TestParamInfo<PresentationCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(Startup, GivenEndScreen_WhenKeysPressed_ThenOnlyAMouseButtonLeavesIt) {
  WriteSmallIssue();
  script().Key(kEnter);
  // Each key gets 60 frames to take effect before the end picture and the open screen are checked,
  // so a late reaction to either would be caught.
  Click(script(), kQuitAt.x, kQuitAt.y).Key(kEnter).WaitFrames(60).Key(' ').WaitFrames(60).Check([this] {
    EXPECT_TRUE(screen().ShowsPicture(Expected("skin/end.jpg"), gfx::kImageJpeg));
    EXPECT_TRUE(host_->is_open());
  });
  LeaveEndScreen(script());
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(host_->is_open());
}

TEST_F(Startup, GivenNormalRun_WhenEnded_ThenConsoleLinesAndNoFileLeft) {
  WriteSmallIssue();
  script().Key(kEnter);
  QuitReader(script());
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Compared whole, not searched, so an extra, missing or reordered console line fails the test.
  EXPECT_EQ(result.out,
            "Quenvora #1 - Kernel V1.0\n"
            "■ Memóriafoglalás...\n"
            "■ Kicsomagolok, lécci várj...\n"
            "■ Értelmezek, várj...\n"
            "■ Skin ellenőrzés...\n"
            "■ Képernyő:\n");
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
  EXPECT_EQ(test::LeftOnDriveC(scratch_.drive_c()), std::vector<std::string>{});
}

struct VideoCase {
  const char* name;
  gfx::HeadlessBackend::Options options;
};
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class VideoFailure : public Startup, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoFailure, GivenNoUsableMode_WhenStarted_ThenTwoLinesExitZeroAndNothingLeft) {
  // Choose the host before queuing any step, because script() belongs to the host in use. No steps
  // are queued here: the run has to end without a user.
  UseHost(GetParam().options);
  WriteSmallIssue();
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The refusal goes to standard output straight after the screen line, and the exit code stays 0,
  // so a caller cannot tell this end from a normal one by the code.
  EXPECT_NE(result.out.find("■ Képernyő:\n"
                            "A te gépeden az újság nem fog futni, bocsi.\n"
                            "Indítsd el inkább a qvtext.exét!\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(test::LeftOnDriveC(scratch_.drive_c()), std::vector<std::string>{});
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
}

// Two separate causes lead to the same lines: a display that cannot be opened, and one that offers
// neither the 15-bit nor the 16-bit mode.
INSTANTIATE_TEST_SUITE_P(Hosts, VideoFailure,
                         ::testing::Values(VideoCase{"NoDisplay", {.can_open = false}},
                                           VideoCase{"NoMode", {.has_rgb555 = false, .has_rgb565 = false}}),
                         [](const ::testing::TestParamInfo<VideoCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST_F(Startup, GivenNo15BitMode_WhenStarted_ThenThe16BitModeServes) {
  UseHost({.has_rgb555 = false});
  WriteSmallIssue();
  script().WaitFrames(1).Check([this] {
    // Checked inside the run, while the mode is set. The picture probe also shows that the pixels
    // are right at this depth, not only that the mode was chosen.
    EXPECT_EQ(gfx::screendepth(), gfx::kDepthRgb565);
    EXPECT_TRUE(ShowsPresentation());
  });
  script().Key(kEnter);
  QuitReader(script());
  EXPECT_EQ(RunKernel().exit_code, 0);
}

// Together with the test above this fixes the order of preference: 15-bit when both exist, 16-bit
// only as the fallback.
TEST_F(Startup, GivenBothModes_WhenStarted_ThenThe15BitModeServes) {
  WriteSmallIssue();
  script().WaitFrames(1).Check([] { EXPECT_EQ(gfx::screendepth(), gfx::kDepthRgb555); }).Key(kEnter);
  QuitReader(script());
  EXPECT_EQ(RunKernel().exit_code, 0);
}

// A skin archive of sample/skin2 in the scratch directory.
void WriteSecondSkin(const std::string& name, const std::string& without = "",
                     const test::Bytes* font = nullptr) {
  // A new Issue already holds the font and the first skin's pictures. The font is dropped, and
  // adding a member under an existing name replaces it, so the loop swaps all eight pictures.
  Issue skin;
  skin.Without("font1.bin");
  for (const char* member : {"load.jpg", "back.gif", "bal.gif", "jobb.gif", "lemez.gif", "presents.jpg", "end.jpg",
                             "!.BMP"}) {
    skin.Member(member, SampleBytes(std::string("skin2/") + member));
  }
  // Has to follow the loop, which would otherwise put the omitted member back.
  if (!without.empty()) skin.Without(without);
  if (font != nullptr) skin.Member("font1.bin", *font);
  skin.WriteZip(name);
}

struct SkinCase {
  const char* name;
  std::vector<std::string> arguments;
  // True when both the bad-skin and the default-skin line are expected, false when neither is.
  bool messages;
  const char* skin;  // the sample folder whose pictures show
};
void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.name; }

class SkinOption : public Startup, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(SkinOption, GivenCommandLine_WhenStarted_ThenSkinChosenByTheRules) {
  WriteSmallIssue();
  WriteSecondSkin("skin2.zip");
  const SkinCase& c = GetParam();
  // The capture by reference is sound because the check runs inside RunKernel below, while c is
  // still in scope.
  script().WaitFrames(1).Check([&] { EXPECT_TRUE(ShowsPresentation(c.skin)); }).Key(kEnter);
  QuitReader(script());
  const RunResult result = RunKernel(c.arguments);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const bool bad_skin = result.out.find("Hibás skin a parancssorban.\n") != std::string::npos;
  const bool default_skin = result.out.find("Alapértelmezett skin használata.\n") != std::string::npos;
  EXPECT_EQ(bad_skin, c.messages);
  EXPECT_EQ(default_skin, c.messages);
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"quenvora.dat", "skin2.zip"}));
}

// Only a well-formed option naming a missing file is reported. A lone -skin, a third argument or
// the upper-case spelling falls back to the default skin silently.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SkinOption,
    ::testing::Values(SkinCase{"SecondSkin", {"-skin", "skin2.zip"}, false, "skin2"},
                      SkinCase{"MissingFile", {"-skin", "nincs.zip"}, true, "skin"},
                      SkinCase{"SkinAlone", {"-skin"}, false, "skin"},
                      SkinCase{"ExtraArguments", {"-skin", "skin2.zip", "x"}, false, "skin"},
                      SkinCase{"UpperCase", {"-SKIN", "skin2.zip"}, false, "skin"},
                      SkinCase{"NoArguments", {}, false, "skin"}),
    [](const ::testing::TestParamInfo<SkinCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(Startup, GivenSkinWithItsOwnFont_WhenStarted_ThenFontStillFromDataArchive) {
  WriteSmallIssue();
  const test::Bytes blank_font(4096, 0);  // no ink at all: text drawn with it would not show
  // ShowsContents looks for ink drawn with the sample font, so it can pass only if the reader
  // ignored this blank one.
  WriteSecondSkin("skin2.zip", "", &blank_font);
  script().Key(kEnter).WaitFrames(kSettleFrames).MoveTo(kRestAt.x, kRestAt.y).WaitFrames(2).Check([this] { EXPECT_TRUE(ShowsContents()); });
  QuitReader(script());
  EXPECT_EQ(RunKernel({"-skin", "skin2.zip"}).exit_code, 0);
}

TEST_F(Startup, GivenSkinWithoutAMember_WhenStarted_ThenRunTimeError2) {
  WriteSmallIssue();
  // The end picture is the last one a run shows, yet the stop is expected with no user step
  // queued.
  WriteSecondSkin("skin2.zip", "end.jpg");
  const RunResult result = RunKernel({"-skin", "skin2.zip"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("Runtime error 2 at "), std::string::npos) << result.err;
  EXPECT_FALSE(test::LeftDataArchive(scratch_.drive_c()).empty()) << "the error stop cleans nothing up";
}

TEST_F(Startup, GivenNoDataFile_WhenStarted_ThenRunTimeError2SaidInWordsAndEmptyDataArchive) {
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 2);
  // The leading newline requires the message to start on a line of its own. The program name comes
  // from a glibc variable, so the test does not depend on what its binary is called.
  EXPECT_NE(result.err.find("\n" + std::string(program_invocation_short_name) + ": no issue here: quenvora.dat is not in " +
                            fs::current_path().string() + "\n"),
            std::string::npos)
      << result.err;
  const fs::path left = test::LeftDataArchive(scratch_.drive_c());
  // Has to be fatal, since file_size throws on an empty path.
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(fs::file_size(left), 0u);
}

}  // namespace
}  // namespace qv::test::kernel_e2e
