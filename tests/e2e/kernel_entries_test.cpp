// Picture and file entries end to end, and the pictures that cannot be
// decoded (a grey sheet, the console line, no crash).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "gfx/kit.h"
#include "kernel_e2e_common.h"
#include "tests/support/bmp_writer.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

class Entries : public ReaderTest {
 protected:
  bool ShowsGrey(int x1, int y1, int x2, int y2) const {
    const gfx::Pixel grey = gfx::rgbpixel(128, 128, 128);
    std::vector<std::uint16_t> expected = screen().Copy();
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) expected[static_cast<std::size_t>(y) * 640 + x] = static_cast<std::uint16_t>(grey);
    }
    return screen().ShowsPixels(expected, x1, y1, x2, y2);
  }
};

class PictureView : public Entries {
 protected:
  void StartWithPicture() {
    Start(EntryLine('G', "K\x82p", "kep1.jpg") + EntryLine('C', "Cikk", "cikk.txt"),
          Issue().Member("kep1.jpg", SampleBytes("issue/kep1.jpg")).Member("cikk.txt", NumberedArticle(2)));
    Click(script(), RowAt(1).x, RowAt(1).y).WaitFrames(2);
  }
  // A short click leaves the picture: the contents page at once, the file deleted.
  void LeaveWithShortClick() {
    script().WaitFrames(kSettleFrames).Press(gfx::kLeftButton).Release(gfx::kLeftButton).MoveTo(kRestAt.x, kRestAt.y).WaitFrames(2);
    script().Check([this] {
      EXPECT_TRUE(ShowsIssueLine());
      EXPECT_FALSE(WorkingCopyExists("kep1.jpg"));
    });
  }
  void ExpectArticleOpen(bool open) {
    Rest();
    script().Check([this, open] {
      EXPECT_EQ(WorkingCopyExists("cikk.txt"), open);
      EXPECT_EQ(ShowsArticleOf("Cikk"), open);
    });
  }
  void QuitAll() {
    Click(script(), kQuitAt.x, kQuitAt.y);
    QuitAndRun();
    EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
  }
};

TEST_F(PictureView, GivenPicture_WhenKeyTypedOverIt_ThenPictureStaysAndTheKeyEndsTheClickOrKeyWait) {
  StartWithPicture();
  script().Key(kEnter).WaitFrames(30).Check([this] {
    EXPECT_TRUE(screen().ShowsPicture(Expected("issue/kep1.jpg"), gfx::kImageJpeg)) << "no pointer over the picture";
    EXPECT_TRUE(WorkingCopyExists("kep1.jpg"));
  });
  LeaveWithShortClick();
  // The pending key ended step 10; step 12 waits for a button, and the
  // press that ends it over the article row is the contents screen's too.
  Click(script(), RowAt(2).x, RowAt(2).y);
  ExpectArticleOpen(true);
  QuitAll();
}

TEST_F(PictureView, GivenPictureLeftByShortClick_WhenClickedAgain_ThenTwoPressesBeforeTheContentsReacts) {
  StartWithPicture();
  LeaveWithShortClick();
  // Ends step 10; the button comes up at the first reading after the 300 ms.
  // (After a pause the next step comes with the retrace, so the press is
  // seen by the wait's button test before its release is taken.)
  script().WaitFrames(kSettleFrames).MoveTo(RowAt(2).x, RowAt(2).y).WaitFrames(1);
  script().Press(gfx::kLeftButton).WaitFrames(1).Release(gfx::kLeftButton);
  ExpectArticleOpen(false);
  Click(script(), RowAt(2).x, RowAt(2).y);  // ends step 12 and is the contents screen's click
  ExpectArticleOpen(true);
  QuitAll();
}

TEST_F(PictureView, GivenClickOrKeyWait_WhenMiddleButtonOrBothPressed_ThenItGoesOnWaiting) {
  StartWithPicture();
  LeaveWithShortClick();
  Click(script(), kRestAt.x, kRestAt.y, gfx::kMiddleButton);
  Click(script(), kRestAt.x, kRestAt.y, gfx::kLeftButton | gfx::kRightButton);
  Click(script(), kRestAt.x, kRestAt.y, gfx::kRightButton);  // ends step 10
  Click(script(), RowAt(2).x, RowAt(2).y);                    // ends step 12, opens
  ExpectArticleOpen(true);
  QuitAll();
}

TEST_F(Entries, GivenPictureLeftByAHeldPress_WhenReleasedLater_ThenBothLaterWaitsEndAtOnce) {
  Start(EntryLine('G', "K\x82p", "kep2.jpg"), Issue().Member("kep2.jpg", SampleBytes("issue/kep2.jpg")));
  Click(script(), RowAt(1).x, RowAt(1).y).WaitFrames(5);
  // Held through steps 10 to 12 (300 ms are 18 frames) and past them.
  script().WaitFrames(kSettleFrames).MoveTo(kRestAt.x, kRestAt.y).Press(gfx::kLeftButton).WaitFrames(40).Check([this] {
    EXPECT_TRUE(ShowsIssueLine());
    EXPECT_FALSE(WorkingCopyExists("kep2.jpg"));
  });
  script().Release(gfx::kLeftButton);
  // The contents screen reacts to the very next click.
  Click(script(), kNextAt.x, kNextAt.y);
  QuitAndRun();
}

TEST_F(Entries, GivenFileEntry_WhenClickedTwice_ThenExtractedTwiceAndKept) {
  const std::string data = "hasznos tippek\r\n";
  Start(EntryLine('Z', "F\xA0jl", "tippek.txt"), Issue().Member("tippek.txt", data));
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  script().Check([&] {
    EXPECT_EQ(test::ReadFileBytes("tippek.txt"), test::ToBytes(data));
    fs::remove("tippek.txt");
  });
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  script().Check([this] {
    EXPECT_TRUE(fs::exists("tippek.txt"));
    EXPECT_TRUE(ShowsIssueLine());
  });
  QuitAndRun();
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"quenvora.dat", "tippek.txt"}));
  EXPECT_EQ(test::ReadFileBytes("tippek.txt"), test::ToBytes(data));
}

TEST_F(Entries, GivenFileEntryWithoutMember_WhenClicked_ThenNothingHappens) {
  Start(EntryLine('Z', "F\xA0jl", "nincs.bin"));
  Click(script(), RowAt(1).x, RowAt(1).y);
  QuitAndRun();
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
}

TEST_F(Entries, GivenPictureEntryWithoutMember_WhenClicked_ThenRunTimeError2) {
  Start(EntryLine('G', "K\x82p", "nincs.jpg"));
  Click(script(), RowAt(1).x, RowAt(1).y);
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("Runtime error 2 at "), std::string::npos) << result.err;
}

TEST_F(Entries, GivenPictureThatDoesNotDecode_WhenViewed_ThenAGreySheetAndTheConsoleSaysSo) {
  Start(EntryLine('G', "K\x82p", "rossz.jpg"), Issue().Member("rossz.jpg", std::string("\xFF\xD8 nem k\x82p", 10)));
  Click(script(), RowAt(1).x, RowAt(1).y).WaitFrames(5).Check([this] { EXPECT_TRUE(ShowsGrey(0, 0, 639, 479)); });
  script().MoveTo(kRestAt.x, kRestAt.y).Press(gfx::kLeftButton).WaitFrames(30).Release(gfx::kLeftButton);
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsIssueLine()); });
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.out.find("Hibás kép, szürke lap a helyén: rossz.jpg\n"), std::string::npos) << result.out;
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
}

struct BadSkinCase {
  const char* member;
  int x1, y1, x2, y2;  // where the grey sheet shows on the contents screen
};
void PrintTo(const BadSkinCase& c, std::ostream* os) { *os << c.member; }

class BadSkinMember : public Entries, public ::testing::WithParamInterface<BadSkinCase> {};

TEST_P(BadSkinMember, GivenSkinMemberThatDoesNotDecode_WhenStarted_ThenGreyInItsPlace) {
  const BadSkinCase& c = GetParam();
  Start(EntryLine('C', "Cikk", "cikk.txt"), Issue().Member(c.member, "nem k\x82p"));
  Rest();
  script().Check([&] {
    EXPECT_TRUE(ShowsGrey(c.x1, c.y1, c.x2, c.y2));
    EXPECT_TRUE(ShowsPageLine(1, 1));
  });
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.out.find(std::string("Hibás kép, szürke lap a helyén: ") + c.member + "\n"), std::string::npos)
      << result.out;
}

INSTANTIATE_TEST_SUITE_P(Members, BadSkinMember,
                         ::testing::Values(BadSkinCase{"load.jpg", 100, 60, 500, 440},
                                           BadSkinCase{"back.gif", 0, 0, 49, 49},
                                           BadSkinCase{"lemez.gif", 50, 0, 99, 49},
                                           BadSkinCase{"bal.gif", 539, 0, 588, 49},
                                           BadSkinCase{"jobb.gif", 589, 0, 638, 49}),
                         [](const ::testing::TestParamInfo<BadSkinCase>& case_info) {
                           std::string name = case_info.param.member;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(Entries, GivenPresentationThatDoesNotDecode_WhenStarted_ThenGreyPresentation) {
  Start("", Issue().Member("presents.jpg", "nem k\x82p"));
  script().Check([this] { EXPECT_TRUE(ShowsGrey(0, 0, 639, 479)); });
  QuitAndRun();
}

TEST_F(Entries, GivenPointerThatDoesNotDecode_WhenStarted_ThenTheKitsArrowAndTheConsoleSaysSo) {
  Start("", Issue().Member("!.BMP", "BM nem k\x82p"));
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsPageLine(1, 1)); });
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.out.find("Hibás egérmutató, marad a nyíl: !.BMP\n"), std::string::npos) << result.out;
}

// A pointer picture larger than the screen would take as much again for its
// save and work images: it is refused as one that does not decode.
TEST_F(Entries, GivenPointerPictures_WhenStarted_ThenOnlyThoseThatFitTheScreenArePointers) {
  struct SizeCase {
    int width, height;
    bool refused;
  };
  for (const SizeCase c : {SizeCase{640, 480, false}, SizeCase{641, 1, true}, SizeCase{1, 481, true}}) {
    test::ScratchDir scratch;
    UseHost({});
    BmpPicture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.colours.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), {255, 0, 0});
    const std::vector<std::uint8_t> bmp = WriteBmp(picture, {});
    Start("", Issue().Member("!.BMP", test::Bytes(bmp.begin(), bmp.end())));
    const RunResult result = QuitAndRun();
    EXPECT_EQ(result.out.find("Hibás egérmutató, marad a nyíl: !.BMP\n") != std::string::npos, c.refused)
        << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace qv::test::kernel_e2e
