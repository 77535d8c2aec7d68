// The reader's folder is the user's: a reading of the whole sample issue
// leaves files of the user's named like its members byte for byte as they
// were (the file entry goes beside its namesake under the next free name,
// and standard error says so), a save onto a symlink is refused with the
// link's target unchanged, a file entry is never written through one, a
// script naming quenvora.dat leaves the issue intact, and a file entry that
// cannot be written is named on standard error with the cause.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <ostream>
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

TEST_F(UserFiles, GivenFilesNamedLikeEveryMember_WhenEveryEntryIsOpened_ThenNoneChangesAndTheFileEntryGoesBeside) {
  WriteSampleIssue();
  const std::vector<std::string> names = SampleMemberNames();
  for (const std::string& name : names) test::WriteFileBytes(name, test::ToBytes(OwnText(name)));
  script().Key(kEnter);
  for (const int row : kArticleRows) OpenArticleAndBack(row);
  for (const int row : kPictureRows) ViewPictureAndBack(row);
  Click(script(), RowAt(kFileRow).x, RowAt(kFileRow).y);
  Rest();
  script().Check([this] { EXPECT_TRUE(ShowsIssueLine()); });
  const RunResult result = QuitAndRun();

  for (const std::string& name : names) EXPECT_EQ(test::ReadFileBytes(name), test::ToBytes(OwnText(name))) << name;
  EXPECT_EQ(test::ReadFileBytes("hasznos-1.txt"), SampleBytes(std::string("issue/") + kFileEntryTarget));
  EXPECT_NE(result.err.find("a file named hasznos.txt is there already; the file entry is written as hasznos-1.txt\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(test::LeftOnDriveC(scratch_.drive_c()), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(scratch_.drive_c()));  // the file entries' folder went with the run
}

// The files of the user's a file entry meets (names found in any case), and
// where its member goes; a second click replaces the copy the first made.
struct BesideCase {
  const char* name;
  std::vector<const char*> users_files;
  const char* written;
};
void PrintTo(const BesideCase& c, std::ostream* os) { *os << c.name << " -> " << c.written; }

class FileEntryBeside : public UserFiles, public ::testing::WithParamInterface<BesideCase> {};

TEST_P(FileEntryBeside, GivenFilesOfTheUsers_WhenClickedTwice_ThenTheyStayAndOneCopyGoesUnderTheFirstFreeName) {
  const BesideCase& c = GetParam();
  for (const char* name : c.users_files) test::WriteFileBytes(name, test::ToBytes(OwnText(name)));
  Start(EntryLine('Z', "F\xA0jl", c.name), Issue().Member(c.name, "from the archive\r\n"));
  for (int click = 0; click < 2; ++click) {
    Click(script(), RowAt(1).x, RowAt(1).y);
    Rest();
  }
  const RunResult result = QuitAndRun();
  std::vector<std::string> expected = {"quenvora.dat", c.written};
  expected.insert(expected.end(), c.users_files.begin(), c.users_files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesHere(), expected);
  EXPECT_EQ(test::ReadFileBytes(c.written), test::ToBytes("from the archive\r\n"));
  for (const char* name : c.users_files) EXPECT_EQ(test::ReadFileBytes(name), test::ToBytes(OwnText(name))) << name;
  const bool beside = std::string(c.written) != c.name;
  EXPECT_EQ(result.err.find(std::string("the file entry is written as ") + c.written + "\n") != std::string::npos,
            beside)
      << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileEntryBeside,
    ::testing::Values(BesideCase{"hasznos.txt", {}, "hasznos.txt"},
                      BesideCase{"hasznos.txt", {"HASZNOS.TXT"}, "hasznos-1.txt"},
                      BesideCase{"hasznos.txt", {"Hasznos.txt", "HASZNOS-1.TXT"}, "hasznos-2.txt"},
                      BesideCase{"QUENVORA.DAT", {}, "QUENVORA-1.DAT"}),
    [](const ::testing::TestParamInfo<BesideCase>& p) { return "Case" + std::to_string(p.index); });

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

TEST_F(UserFiles, GivenSymlinkUnderAFileEntryName_WhenClicked_ThenItAndItsTargetStayAndTheMemberGoesBeside) {
  test::WriteFileBytes("target.txt", test::ToBytes("keep me\n"));
  fs::create_symlink("target.txt", "tippek.txt");
  Start(EntryLine('Z', "Link", "tippek.txt"), Issue().Member("tippek.txt", "from the archive\r\n"));
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  QuitAndRun();
  EXPECT_TRUE(fs::is_symlink("tippek.txt"));
  EXPECT_EQ(test::ReadFileBytes("target.txt"), test::ToBytes("keep me\n"));
  EXPECT_EQ(test::ReadFileBytes("tippek-1.txt"), test::ToBytes("from the archive\r\n"));
}

// A file entry that cannot be written says so with the cause, on its way
// into the current directory (a file of the user's where its folder would
// be) as on its way out of the issue (drive C: full); nothing is left.
TEST_F(UserFiles, GivenFileEntryThatCannotBeWrittenHere_WhenClicked_ThenStandardErrorNamesTheCause) {
  test::WriteFileBytes("extra", test::ToBytes(OwnText("extra")));
  Start(EntryLine('Z', "F\xA0jl", "extra\\hasznos.txt"), Issue().Member("extra\\hasznos.txt", "from the archive\r\n"));
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  const RunResult result = QuitAndRun();
  EXPECT_NE(result.err.find("cannot write the file entry extra\\hasznos.txt: Not a directory\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(FilesHere(), (std::vector<std::string>{"extra", "quenvora.dat"}));
  EXPECT_EQ(test::ReadFileBytes("extra"), test::ToBytes(OwnText("extra")));
}

TEST_F(UserFiles, GivenDriveCFull_WhenAFileEntryIsClicked_ThenStandardErrorNamesTheCause) {
  Start(EntryLine('Z', "F\xA0jl", "nagy.bin"), Issue().Member("nagy.bin", std::string(200000, 'n')));
  Rest();
  script().Check([] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit is then cut short, not a signal
    rlimit limit{100000, RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  });
  Click(script(), RowAt(1).x, RowAt(1).y);
  Rest();
  const RunResult result = QuitAndRun();
  rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(result.err.find("cannot write the file entry nagy.bin: its copy on drive C: cannot be written"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
  EXPECT_TRUE(fs::is_empty(scratch_.drive_c()));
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
