// Whole runs of the reader: the intro texts and loading steps, the choice
// of Space or Enter, the title picture, the menu and an article, the fade,
// the mode reset and ShutDown; the stops and Ctrl-Break.
#include "qvtext/viewer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/data_file.h"
#include "issue_builder.h"
#include "platform/files.h"
#include "platform/runtime_error.h"
#include "run_fixture.h"
#include "qvtext/screen_services.h"
#include "qvtext/headless_front_end.h"
#include "qvtext/scripted_keys.h"

namespace qv::qvtext {
namespace {

using test::kDown;
using test::kEnter;
using test::kEsc;
using test::kPageDown;
using test::kRight;
using test::kSpace;
using test::Rows;
using test::ScriptLine;
using test::TextAt;
using test::TextDown;

const char* const kIntroRows[] = {
    "Quenvora #1 sz\x94veges verzi\xA2 azoknak, akiknek NT-j\x81k van, vagy nincs",
    "SVGA k\xA0rty\xA0juk",
    "",
    ("K\xA2" "dolta: Kelvador/Darmoss"),
    "",
    "Nyomj egy gombot!",
};

const char* const kLoadingRows[] = {
    "\xFE Kernel V1.0    -= FINAL VERSION =-",
    "\xFE Mem\xA2riafoglal\xA0s...",
    "\xFE Kit\x94m\x94r\xA1tek, v\xA0rj egy kicsit...",
    "\xFE Bet\x96t\xA1pus be\xA0ll\xA1t\xA0s...",
    "\xFE Kurzor elt\x81ntet\x82s...",
    "\xFE \x90rtelmezek, v\xA0rj...",
    "\xFE Grafika bet\x94lt\x82se...",
    ("- H\x82 WoW! A sz\x94veges verzi\xA2" "ban nincs is grafika!!!"),
    "- Ja j\xA2!!!",
    "\xFE Ir\xA0ny\xA1t\xA0s: nyilakkal + Enter, ESC kil\x82p\x82s",
    "\xFE Bet\x94lt\x82s k\x82sz \x82s sikeres, \xA3gyhogy nyomj egy gombot:",
    "<ENTER>-t, ha l\xA0tni akarod csod\xA0latos ascii grafik\xA0mat vagy",
    "<SZ\xA2K\x94Z>-t, ha m\xA0r annyiszor l\xA0ttad, hogy unod m\xA0r",
};

std::string Joined(const char* const* rows, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += '|';
    text += rows[i];
  }
  return text;
}

// The data archive a run left in its run directory on drive C:.
std::filesystem::path LeftDataArchive() { return qv::test::LeftDataArchive(platform::DriveCRoot().value); }
bool DataArchiveExists() { return !LeftDataArchive().empty(); }
std::vector<std::string> LeftOnDriveC() { return qv::test::LeftOnDriveC(platform::DriveCRoot().value); }

class Viewer : public test::ReaderRun {
 protected:
  void WriteIssue(const std::string& script, const std::string& picture = "PICTURE\r\n") {
    qv::test::ZipBuilder zip = test::BasicIssue(script, picture);
    for (const auto& [name, text] : articles) zip.Add(name, text);
    test::WriteDataFile(zip);
  }
  int Run() { return RunTextViewer(console); }
  std::vector<std::pair<std::string, std::string>> articles;
};

TEST_F(Viewer, IntroTextsThenLoadingStepsThenTheChoice) {
  WriteIssue(ScriptLine('C', "Article", "a.txt"));
  Press({KeyPress::Character('q'), kSpace, kEsc});
  EXPECT_EQ(Run(), 0);
  const TextScreen& intro = shots[0];
  EXPECT_EQ(Rows(intro, 1, 7), Joined(kIntroRows, 6) + "|");
  EXPECT_EQ(intro.attribute, 0x07);
  EXPECT_TRUE(intro.cursor_visible);
  EXPECT_EQ(intro.character_set, RomCharacterSet());
  const TextScreen& choice = shots[1];
  EXPECT_EQ(Rows(choice, 7, 20), Joined(kLoadingRows, 13) + "|");
  EXPECT_FALSE(choice.cursor_visible);
  const std::string font = test::TestCharacterSet();
  EXPECT_TRUE(std::equal(font.begin(), font.end(), choice.character_set.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  for (const char* extracted : {"font1.bin", "stext.ss", "qvtext.asc"}) EXPECT_FALSE(std::filesystem::exists(extracted));
}

TEST_F(Viewer, OnlySpaceOrEnterEndsTheChoice) {
  WriteIssue(ScriptLine('C', "Article", "a.txt"));
  Press({kSpace, KeyPress::Character('a'), kEsc, kDown, KeyPress::Character(10), kSpace, kEsc});
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(shots.size(), 7u);
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(shots[i].cells, shots[1].cells) << i;
  // Space skips the picture: the next read is the menu's.
  EXPECT_EQ(TextAt(shots[6], 2, 1, 1), "Q");
  EXPECT_EQ(TextAt(shots[6], 4, 1, 7), "Article");
}

TEST_F(Viewer, EnterShowsThePictureFromRow2UnderTheBars) {
  WriteIssue("$", "  /\\\r\n /  \\\r\n/____\\\r\n");
  Press({kSpace, kEnter, kSpace, kEsc});
  EXPECT_EQ(Run(), 0);
  const TextScreen& picture = shots[2];
  EXPECT_EQ(TextAt(picture, 1, 1, 18), "Na, hogy tetszik? ");
  EXPECT_EQ(Rows(picture, 2, 5), "  /\\| /  \\|/____\\|");
  EXPECT_EQ(TextAt(picture, 1, 25, 33), "Nyomj egy gombot, ha tetszik :)! ");
  EXPECT_EQ(picture.At(1, 2).attribute, 0x07);  // the picture in the colours found at the start
  EXPECT_FALSE(std::filesystem::exists("qvtext.asc"));
  EXPECT_EQ(TextAt(shots[3], 2, 1, 1), "Q");  // any key then opens the menu
}

TEST_F(Viewer, EmptyPictureIsOneEmptyLineThenTheBars) {
  WriteIssue("$", "");
  Press({kSpace, kEnter, kSpace, kEsc});
  EXPECT_EQ(Run(), 0);
  const TextScreen& picture = shots[2];
  EXPECT_EQ(Rows(picture, 2, 24), std::string(22, '|'));
  EXPECT_EQ(TextAt(picture, 1, 1, 17), "Na, hogy tetszik?");
}

TEST_F(Viewer, PicturesOfUpTo23LinesFitAndLongerOnesScroll) {
  struct Case {
    int lines;
    std::string rows_2_to_24;
  } cases[] = {{23, ""}, {30, ""}};
  auto numbered = [](int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += (i > first ? "|L" : "L") + std::to_string(i);
    return text;
  };
  cases[0].rows_2_to_24 = numbered(1, 23);
  // 30 lines from row 2 need 32 rows with the cursor's: 7 scrolls, so row 24
  // holds the last line and row 2 line 8.
  cases[1].rows_2_to_24 = numbered(8, 30);
  for (const Case& c : cases) {
    shots.clear();
    std::string picture;
    for (int i = 1; i <= c.lines; ++i) picture += "L" + std::to_string(i) + "\r\n";
    WriteIssue("$", picture);
    Press({kSpace, kEnter, kSpace, kEsc});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Rows(shots[2], 2, 24), c.rows_2_to_24) << c.lines;
    EXPECT_EQ(TextAt(shots[2], 1, 1, 17), "Na, hogy tetszik?") << c.lines;
  }
}

TEST_F(Viewer, EnterOnAnArticleAndEscBringBackTheSamePageAndHighlight) {
  std::string script = ScriptLine('R', "Section");
  for (int k = 2; k <= 60; ++k) script += ScriptLine('C', test::NumberedTitle(k), "cikk.txt");
  articles = {{"cikk.txt", test::NumberedLines(30)}};
  WriteIssue(script);
  Press({kSpace, kSpace, kRight, kRight, kDown, kEnter, kPageDown, kEsc, kEsc});
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(shots.size(), 9u);
  const TextScreen& before = shots[5];
  EXPECT_EQ(TextDown(before, 79, 9, 9), "Oldal 2/2");
  EXPECT_EQ(before.At(4, 2).attribute, 0x71);  // entry 52
  EXPECT_EQ(TextAt(shots[6], 1, 1, 34), test::NumberedTitle(52));
  EXPECT_EQ(TextAt(shots[7], 69, 1, 9), "Oldal 2/2");
  EXPECT_EQ(shots[8].cells, before.cells);
}

TEST_F(Viewer, AFileNameCutTo13CharactersNamesTheMember) {
  articles = {{"abcdefghi.txt", "The cut name's article\r\n"}};
  WriteIssue(ScriptLine('C', "Long name", "abcdefghi.txt.extra"));
  Press({kSpace, kSpace, kEnter, kEsc, kEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(TextAt(shots[3], 4, 2, 22), "The cut name's article");
}

TEST_F(Viewer, EscFadesResetsTheModeAndShutsDown) {
  WriteIssue(ScriptLine('C', "Article", "a.txt"));
  Press({kSpace, kSpace, kEsc});
  std::vector<DacColour> white;  // register 63 at each retrace
  front_end.set_on_retrace([&](const TextScreen& screen) { white.push_back(screen.dac[63]); });
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(white.size(), 64u);
  EXPECT_EQ(white[0], (DacColour{63, 63, 63}));
  EXPECT_EQ(white[63], (DacColour{0, 0, 0}));
  const TextScreen& end = console.screen;
  EXPECT_EQ(end.dac, DefaultDacPalette());
  EXPECT_EQ(end.character_set, RomCharacterSet());
  EXPECT_TRUE(end.cursor_visible);
  EXPECT_EQ(end.attribute, 0x07);
  for (const Cell& cell : end.cells) EXPECT_EQ(cell, (Cell{' ', 0x07}));
  EXPECT_EQ(LeftOnDriveC(), std::vector<std::string>{}) << "the run's directory goes with its copy";
  EXPECT_TRUE(std::filesystem::exists(common::kDataFileName));
}

TEST_F(Viewer, MissingDataFileStopsWithTwoAfterItsLine) {
  Press({kSpace});
  try {
    Run();
    FAIL() << "ran";
  } catch (const platform::RuntimeError& stop) {
    EXPECT_EQ(stop.code(), 2);
  }
  EXPECT_EQ(Rows(console.screen, 7, 10),
            std::string(kLoadingRows[0]) + "|" + kLoadingRows[1] + "|" + kLoadingRows[2] + "|");
  ASSERT_TRUE(DataArchiveExists());
  EXPECT_EQ(std::filesystem::file_size(LeftDataArchive()), 0u);
}

TEST_F(Viewer, ShortFontStopsWith100AfterItsLine) {
  qv::test::ZipBuilder zip;
  zip.Add("font1.bin", std::string(4095, 'x'));
  zip.Add("stext.ss", "$");
  test::WriteDataFile(zip);
  Press({kSpace});
  try {
    Run();
    FAIL() << "ran";
  } catch (const platform::RuntimeError& stop) {
    EXPECT_EQ(stop.code(), 100);
  }
  EXPECT_EQ(Rows(console.screen, 10, 11), std::string(kLoadingRows[3]) + "|");
  // Nothing is cleaned up: the copy stays in the run's directory, for the
  // next start to remove.
  EXPECT_EQ(LeftOnDriveC(), (std::vector<std::string>{"font1.bin", "quenvora.tmp"}));
  EXPECT_FALSE(std::filesystem::exists("font1.bin"));
}

TEST_F(Viewer, CtrlBreakAtAKeyReadEndsWith255AndRemovesTheRunsDirectory) {
  articles = {{"cikk.txt", test::NumberedLines(3)}};
  WriteIssue(ScriptLine('C', "Article", "cikk.txt"));
  Press({kSpace, kSpace, KeyPress::Break()});
  EXPECT_EQ(Run(), kCtrlBreakExitCode);
  EXPECT_EQ(LeftOnDriveC(), std::vector<std::string>{}) << "the copy goes with the directory";
  EXPECT_EQ(front_end.retraces(), 0u);  // no fade
  EXPECT_FALSE(console.screen.cursor_visible);
  // "^C" at the cursor (behind the highlighted title) and a line break.
  EXPECT_EQ(TextAt(console.screen, 38, 1, 2), "^C");
  EXPECT_EQ(console.screen.cursor_x, 1);
  EXPECT_EQ(console.screen.cursor_y, 2);
}

// A front end whose wait the user ends with Ctrl-C (the terminal's wait for
// a larger window does so).
class BreakingFrontEnd : public HeadlessFrontEnd {
 public:
  void WaitRetrace(const TextScreen&) override { throw CtrlBreak(); }
};

TEST(ViewerBreak, CtrlCInAFrontEndsWaitEndsTheRunWith255) {
  qv::test::ScratchDir scratch;
  test::WriteDataFile(test::BasicIssue("$"));
  BreakingFrontEnd front_end;
  ScriptedKeys keys{test::kSpace, test::kSpace, test::kEsc};
  Console console(front_end, keys);
  EXPECT_EQ(RunTextViewer(console), kCtrlBreakExitCode);
  EXPECT_FALSE(DataArchiveExists());
}

}  // namespace
}  // namespace qv::qvtext
