// The reader's folder is the user's: a reading of the whole sample issue
// leaves files of the user's named like its members byte for byte as they
// were (the file entry's target is replaced, as a file entry does), a save
// or a file entry onto a symlink is refused with the link's target
// unchanged, and a script naming quenvora.dat leaves the issue intact.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "kernel_e2e_common.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kFileEntryTarget[] = "hasznos.txt";
constexpr int kArticleRows[] = {2, 4, 5, 6, 8, 9, 10, 11};
constexpr int kPictureRows[] = {13, 14};
constexpr int kFileRow = 15;

// Every member of the sample issue: its own folder's files, the font and
// the skin pictures.
std::vector<std::string> SampleMemberNames() {
  std::vector<std::string> names = {"font1.bin"};
  for (const char* folder : {"issue", "skin"}) {
    for (const auto& entry : fs::directory_iterator(SourceDir() / "sample" / folder)) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

std::string OwnText(const std::string& name) { return "the user's own " + name + "\n"; }

class UserFiles : public ReaderTest {
 protected:
  void OpenArticleAndBack(int row) {
    Click(script(), RowAt(row).x, RowAt(row).y);
    Rest();
    script().Check([this, row] { EXPECT_TRUE(ShowsPageLine(1, PagesOf(row))) << "row " << row; });
    Click(script(), kQuitAt.x, kQuitAt.y);
    Rest();
  }
  // Pages of the article of a row of the sample script, as the reader counts
  // them: its source is UTF-8 with LF, each LF packed as CR LF.
  static int PagesOf(int row) {
    const test::Bytes text = SampleBytes("issue/cikk0" + std::to_string(ArticleNumber(row)) + ".txt");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n') / 25 + 1);
  }
  static int ArticleNumber(int row) {
    return static_cast<int>(std::find(std::begin(kArticleRows), std::end(kArticleRows), row) - std::begin(kArticleRows)) + 1;
  }
  // A picture: a press leaves it, then a click and a press before the
  // contents screen reacts again.
  void ViewPictureAndBack(int row) {
    Click(script(), RowAt(row).x, RowAt(row).y);
    Rest();
    script().Check([this] { EXPECT_FALSE(ShowsIssueLine()); });
    for (int i = 0; i < 3; ++i) Click(script(), kRestAt.x, kRestAt.y);
    Rest();
  }
};

TEST_F(UserFiles, GivenFilesNamedLikeEveryMember_WhenEveryEntryIsOpened_ThenOnlyTheFileEntryTargetChanges) {
  WriteSampleIssue();
  const std::vector<std::string> names = SampleMemberNames();
  for (const std::string& name : names) test::WriteFileBytes(name, test::ToBytes(OwnText(name)));
  script().Key(kEnter);
  for (const int row : kArticleRows) OpenArticleAndBack(row);
  for (const int row : kPictureRows) ViewPictureAndBack(row);
  Click(script(), RowAt(kFileRow).x, RowAt(kFileRow).y);
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsIssueLine()); });
  QuitAndRun();

  for (const std::string& name : names) {
    if (name == kFileEntryTarget) {
      EXPECT_EQ(test::ReadFileBytes(name), SampleBytes(std::string("issue/") + kFileEntryTarget));
    } else {
      EXPECT_EQ(test::ReadFileBytes(name), test::ToBytes(OwnText(name))) << name;
    }
  }
  EXPECT_EQ(test::LeftOnDriveC(scratch_.drive_c()), std::vector<std::string>{});
}

TEST_F(UserFiles, GivenSymlinkUnderTheSaveName_WhenSaved_ThenRunTimeError5AndItsTargetUnchanged) {
  test::WriteFileBytes("target.txt", test::ToBytes("keep me\n"));
  fs::create_symlink("target.txt", "QV#1save.1");
  Start(EntryLine('C', "Cikk", "cikk.txt"), Issue().Member("cikk.txt", NumberedArticle(3)));
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  Click(script(), kSaveAt.x, kSaveAt.y);
  const RunResult result = RunKernel();
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_NE(result.err.find("Runtime error 5 at kernel/article.cpp:"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_symlink("QV#1save.1"));
  EXPECT_EQ(test::ReadFileBytes("target.txt"), test::ToBytes("keep me\n"));
}

TEST_F(UserFiles, GivenSymlinkOrTheDataFileUnderAFileEntryName_WhenClicked_ThenNothingIsWritten) {
  test::WriteFileBytes("target.txt", test::ToBytes("keep me\n"));
  fs::create_symlink("target.txt", "tippek.txt");
  Issue issue;
  issue.Member("tippek.txt", "from the archive\r\n").Member("QUENVORA.DAT", "from the archive\r\n");
  Start(EntryLine('Z', "Link", "tippek.txt") + EntryLine('Z', "Adat", "quenvora.dat") +
            EntryLine('Z', "Adat", ".\\QUENVORA.DAT"),
        issue);
  const test::Bytes data_file = test::ReadFileBytes("quenvora.dat");
  for (int row = 1; row <= 3; ++row) {
    Click(script(), RowAt(row).x, RowAt(row).y);
    Rest();
  }
  QuitAndRun();
  EXPECT_TRUE(fs::is_symlink("tippek.txt"));
  EXPECT_EQ(test::ReadFileBytes("target.txt"), test::ToBytes("keep me\n"));
  EXPECT_EQ(test::ReadFileBytes("quenvora.dat"), data_file);
}

TEST_F(UserFiles, GivenArticleNamedQuenvoraDat_WhenOpened_ThenTheIssueIsIntact) {
  Issue issue;
  issue.Member("quenvora.dat", NumberedArticle(2));
  Start(EntryLine('C', "Cikk", "quenvora.dat"), issue);
  const test::Bytes data_file = test::ReadFileBytes("quenvora.dat");
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsLine(1, "Sor 1")); });
  Click(script(), kSaveAt.x, kSaveAt.y);
  Rest();
  Click(script(), kQuitAt.x, kQuitAt.y);
  QuitAndRun();
  EXPECT_EQ(test::ReadFileBytes("quenvora.dat"), data_file);
  EXPECT_EQ(test::ReadFileBytes("QV#1save.1"), test::ToBytes(NumberedArticle(2)));
}

}  // namespace
}  // namespace qv::test::kernel_e2e
