// What qvtool's writing commands (pack, scramble, export) do to what stands
// where they write: an output that is one of the inputs (by the file, not
// its name) is refused with the input kept; a symlink at an output is
// replaced, never written through; a failed output leaves what stood there;
// an export writes only below OUT, and removes only the files of the export
// before it, which lists every file it wrote, also when one of them fails.
// A named output's data is on the disk before it replaces what stood there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/test_hooks.h"
#include "qvtool/export/export_folder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "issue_members.h"
#include "tool_runner.h"
#include "qvtool/shared/output_file.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunQvtool;

// src/ to pack, issue.dat to export, plain.zip to scramble, and outside/,
// a folder no command is told to write to.
class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("src/sub");
    fs::create_directories("outside");
    test::WriteFileBytes("src/a.txt", test::ToBytes(std::string(4000, 'a')));
    test::WriteFileBytes("src/sub/b.txt", test::ToBytes("two"));
    fs::copy_file(QV_SAMPLE_DATA_FILE, "issue.dat");
    ASSERT_EQ(RunQvtool({"scramble", "issue.dat", "plain.zip"}).exit_status, 0);
    test::WriteFileBytes("outside/victim", test::ToBytes("keep"));
  }

  // No temporary of a writer is left in `dir` (or below it).
  static void ExpectNoTemporaries(const fs::path& dir) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".qvtool-")) << entry.path();
    }
  }

  test::ScratchDir scratch_;
};

TEST_F(OutputsTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  fs::create_hard_link("src/a.txt", "hard.zip");
  fs::create_symlink(fs::absolute("src/sub/b.txt"), "soft.zip");
  fs::create_hard_link("src/a.txt", "src/inside.zip");  // OUT inside DIR, a link to another input
  fs::create_symlink(fs::absolute("issue.dat"), "book.epub");
  fs::create_directories("site");
  fs::create_directories("text");
  fs::copy_file("issue.dat", "site/index.html");
  fs::copy_file("issue.dat", "text/index.txt");
  test::WriteFileBytes("issue.dat.meta", test::ToBytes("title: QuEnVoRa #1\n"));
  struct Case {
    std::vector<std::string> args;
    std::string input;  // the file that must stay as it was
  };
  const Case cases[] = {
      {{"pack", "--zip", "src", "src/sub/b.txt"}, "src/sub/b.txt"},  // a file of DIR as OUT
      {{"pack", "--zip", "--from-utf8", "src", "src/sub/b.txt"}, "src/sub/b.txt"},
      {{"pack", "--zip", "src", "hard.zip"}, "src/a.txt"},
      {{"pack", "--zip", "src", "soft.zip"}, "src/sub/b.txt"},
      {{"pack", "--zip", "src", "src/inside.zip"}, "src/a.txt"},
      {{"export", "--format", "epub", "issue.dat", "issue.dat"}, "issue.dat"},
      {{"export", "--format", "epub", "issue.dat", "book.epub"}, "issue.dat"},
      {{"export", "--format", "epub", "issue.dat", "issue.dat.meta"}, "issue.dat.meta"},  // its metadata file
      {{"export", "site/index.html", "site"}, "site/index.html"},  // the issue at a name the site writes
      {{"export", "--format", "text", "text/index.txt", "text"}, "text/index.txt"},
      {{"scramble", "plain.zip", "plain.zip"}, "plain.zip"},
      {{"scramble", "src/a.txt", "hard.zip"}, "src/a.txt"},
  };
  for (const Case& c : cases) {
    const Bytes before = test::ReadFileBytes(c.input);
    std::string command;
    for (const std::string& arg : c.args) command += arg + " ";
    SCOPED_TRACE(command);
    const test::RunResult run = RunQvtool(c.args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("is the same file as the input"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(c.input), before);
  }
  // OUT of an earlier run inside DIR is an input like any other: packing
  // again would leave it out and replace it.
  fs::remove("src/inside.zip");
  ASSERT_EQ(RunQvtool({"pack", "--zip", "src", "src/self.zip"}).exit_status, 0);
  const Bytes first = test::ReadFileBytes("src/self.zip");
  const test::RunResult again = RunQvtool({"pack", "--zip", "src", "src/self.zip"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("is the same file as the input"), std::string::npos) << again.err;
  EXPECT_EQ(test::ReadFileBytes("src/self.zip"), first);
  ExpectNoTemporaries(".");
}

TEST_F(OutputsTest, ASymlinkAtAnOutputIsReplacedNeverWrittenThrough) {
  const std::vector<std::vector<std::string>> commands = {
      {"pack", "--zip", "src", "out"},
      {"pack", "src", "out"},
      {"scramble", "plain.zip", "out"},
      {"export", "--format", "epub", "issue.dat", "out"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    for (const char* target : {"outside/victim", "outside/made"}) {  // a file there, and none (a dangling link)
      SCOPED_TRACE(target);
      fs::remove("out");
      fs::create_symlink(fs::absolute(target), "out");
      const test::RunResult run = RunQvtool(args);
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("out")));
      EXPECT_GT(fs::file_size("out"), 100u);
      EXPECT_EQ(test::ReadFileBytes("outside/victim"), test::ToBytes("keep"));
      EXPECT_FALSE(fs::exists("outside/made"));
    }
  }
}

TEST_F(OutputsTest, AFailedOutputLeavesWhatStoodThere) {
  test::WriteFileBytes("earlier.dat", test::ToBytes("an earlier issue"));
  test::WriteFileBytes("src/\xE6\x97\xA5.txt", test::ToBytes("y"));  // 日.txt: no code page 437 form
  const test::RunResult refused = RunQvtool({"pack", "src", "earlier.dat"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("no code page 437 form"), std::string::npos) << refused.err;
  EXPECT_EQ(test::ReadFileBytes("earlier.dat"), test::ToBytes("an earlier issue"));
  ExpectNoTemporaries(".");
}

TEST_F(OutputsTest, AnExportWritesOnlyBelowOutAndNeverThroughALink) {
  fs::create_directories("site");
  fs::create_symlink(fs::absolute("outside/victim"), "site/index.html");  // a file outside
  fs::create_symlink(fs::absolute("outside/made.css"), "site/style.css");  // nothing there yet
  const test::RunResult run = RunQvtool({"export", "issue.dat", "site"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(test::ReadFileBytes("outside/victim"), test::ToBytes("keep"));
  EXPECT_FALSE(fs::exists("outside/made.css"));
  for (const char* name : {"site/index.html", "site/style.css"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
  }
  EXPECT_NE(test::ReadFileBytes("site/index.html").size(), 4u);

  // A linked folder on the way receives nothing: the export stops and says so.
  fs::create_directories("outside/media");
  fs::remove_all("site/media");
  fs::create_directory_symlink(fs::absolute("outside/media"), "site/media");
  const test::RunResult linked = RunQvtool({"export", "issue.dat", "site"});
  EXPECT_EQ(linked.exit_status, 1);
  EXPECT_NE(linked.err.find("site/media"), std::string::npos) << linked.err;
  EXPECT_NE(linked.err.find("symlink"), std::string::npos) << linked.err;
  EXPECT_TRUE(fs::is_empty("outside/media"));
  ExpectNoTemporaries("site");
}

TEST_F(OutputsTest, AnExportRemovesTheFilesOfTheExportBeforeItAndNoOthers) {
  ASSERT_EQ(RunQvtool({"export", "issue.dat", "site"}).exit_status, 0);
  ASSERT_EQ(RunQvtool({"export", "--format", "text", "issue.dat", "text"}).exit_status, 0);
  ASSERT_TRUE(fs::exists("site/004-cikk02.html"));
  test::WriteFileBytes("site/notes.html", test::ToBytes("the user's own"));
  test::WriteFileBytes("text/notes.txt", test::ToBytes("the user's own"));
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : test::IssueMembers("issue.dat")) {
    if (name != "cikk02.txt") zip.Add(name, bytes);
  }
  zip.WriteTo("hiany.zip");
  for (const char* format : {"html", "text"}) {
    SCOPED_TRACE(format);
    const std::string dir = format == std::string("html") ? "site" : "text";
    const std::string page = dir + "/004-cikk02." + (dir == "site" ? "html" : "txt");
    ASSERT_TRUE(fs::exists(page));
    const test::RunResult run = RunQvtool({"export", "--format", format, "hiany.zip", dir});
    EXPECT_EQ(run.exit_status, 1);  // the missing article is named
    EXPECT_FALSE(fs::exists(page));
    EXPECT_TRUE(fs::exists(dir + "/005-cikk03." + (dir == "site" ? "html" : "txt")));
    EXPECT_EQ(test::ReadFileBytes(dir + (dir == "site" ? "/notes.html" : "/notes.txt")),
              test::ToBytes("the user's own"));
  }
  // Back to the whole issue: the page comes back, the user's file stays.
  ASSERT_EQ(RunQvtool({"export", "issue.dat", "site"}).exit_status, 0);
  EXPECT_TRUE(fs::exists("site/004-cikk02.html"));
  EXPECT_TRUE(fs::exists("site/notes.html"));
  ExpectNoTemporaries("site");
}

TEST_F(OutputsTest, AFileOfTheExportBeforeThatTheUserChangedIsLeftAndNamed) {
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : test::IssueMembers("issue.dat")) {
    if (name != "cikk02.txt" && name != "cikk03.txt") zip.Add(name, bytes);
  }
  zip.WriteTo("hiany.zip");
  for (const char* format : {"html", "text"}) {
    SCOPED_TRACE(format);
    const std::string dir = format == std::string("html") ? "site" : "text";
    const std::string extension = dir == "site" ? ".html" : ".txt";
    ASSERT_EQ(RunQvtool({"export", "--format", format, "issue.dat", dir}).exit_status, 0);
    const std::string edited = dir + "/004-cikk02" + extension;  // changed in place
    const std::string replaced = dir + "/005-cikk03" + extension;  // another file put there
    test::Bytes page = test::ReadFileBytes(edited);
    page.push_back('!');
    test::WriteFileBytes(edited, page);
    fs::remove(replaced);
    test::WriteFileBytes(replaced, test::ToBytes("the user's own"));
    const test::RunResult run = RunQvtool({"export", "--format", format, "hiany.zip", dir});
    EXPECT_EQ(run.exit_status, 1);
    const auto bytes_at = [](const std::string& path) { return fs::exists(path) ? test::ReadFileBytes(path) : Bytes{}; };
    EXPECT_EQ(bytes_at(edited), page);
    EXPECT_EQ(bytes_at(replaced), test::ToBytes("the user's own"));
    for (const std::string& left : {edited, replaced}) {
      EXPECT_NE(run.err.find("left " + fs::absolute(left).string() + " of an earlier export: changed since"),
                std::string::npos)
          << run.err;
    }
    // Now the user's, they are not the next export's concern.
    const test::RunResult again = RunQvtool({"export", "--format", format, "hiany.zip", dir});
    EXPECT_EQ(again.err.find("left "), std::string::npos) << again.err;
    EXPECT_TRUE(fs::exists(edited) && fs::exists(replaced));
  }
}

TEST_F(OutputsTest, AnExportsFilesAreListedAlsoWhenOneOfThemCannotBeWritten) {
  // A folder stands where a page goes; a name given twice holds its last bytes.
  fs::create_directories("site/taken.html/inside");
  constexpr int kPages = 40;
  // Half the pages are bytes that last until the end, handed over uncopied.
  std::vector<test::Bytes> lasting;
  for (int i = 0; i < kPages; ++i) lasting.push_back(test::ToBytes("page " + std::to_string(i)));
  const auto export_into_site = [&] {
    ExportFolder folder(fs::absolute("site"), "issue.dat");
    folder.WriteLasting("again.html", lasting[0]);
    for (int i = 0; i < kPages; ++i) {
      const std::string name = "media/" + std::to_string(i) + ".html";
      if (i % 2) folder.WriteLasting(name, lasting[i]);
      else folder.Write(name, "page " + std::to_string(i));
    }
    folder.Write("again.html", "last");
    folder.Write("taken.html", "lost");
    folder.Finish();
  };
  EXPECT_THROW(export_into_site(), ToolError);
  EXPECT_EQ(test::ReadFileBytes("site/again.html"), test::ToBytes("last"));
  for (int i = 0; i < kPages; ++i) {
    EXPECT_EQ(test::ReadFileBytes("site/media/" + std::to_string(i) + ".html"), test::ToBytes("page " + std::to_string(i)));
  }
  EXPECT_TRUE(fs::is_directory("site/taken.html/inside"));
  ExpectNoTemporaries("site");
  // The next export, writing none of them, removes every one.
  {
    ExportFolder folder(fs::absolute("site"), "issue.dat");
    EXPECT_EQ(folder.Finish(), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists("site/again.html"));
  EXPECT_TRUE(fs::is_empty("site/media"));
}

// A failing wait for the disk stands for a power loss before the data got
// there: the output is not put in place.
TEST(NamedOutputTest, ItsDataIsOnTheDiskBeforeItReplacesWhatStoodThere) {
  test::ScratchDir scratch;
  test::WriteFileBytes("out.bin", test::ToBytes("an earlier output"));
  {
    NamedOutput out("out.bin");
    out.Write(test::ToBytes("new"));
    platform::ArmFailingCall(platform::FailingCall::kSync, 1, platform::DosError::kWriteProtected);
    EXPECT_THROW(out.Commit(), ToolError);
    platform::ArmFailingCall(platform::FailingCall::kSync, 0, platform::DosError::kNone);
  }
  EXPECT_EQ(test::ReadFileBytes("out.bin"), test::ToBytes("an earlier output"));
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".qvtool-")) << entry.path();
  }
}

}  // namespace
}  // namespace qv::tools
