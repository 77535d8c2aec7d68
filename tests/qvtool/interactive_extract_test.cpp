// -i answered on a pseudo-terminal, one case for each answer: the question
// comes in archive order for every file that exists, [A]ll and [N]one
// stand for the rest, [r]ename takes a new name (refused when it leaves
// the target folder), the end of input keeps the rest. Without a terminal
// -i keeps existing files, as -n does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "pty_runner.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class InteractiveExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ZipBuilder zip;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) zip.Add(name, std::string("new ") + name);
    zip.Add("fresh.txt", "new fresh.txt");  // not on disk: never asked about
    zip.WriteTo("ask.zip");
  }
  // The target folder with the old a, b and c.
  void OldFiles() {
    fs::remove_all("q");
    fs::create_directory("q");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      test::WriteFileBytes(fs::path("q") / name, test::ToBytes(std::string("old ") + name));
  }
  test::ScratchDir scratch_;
};

TEST_F(InteractiveExtractTest, EachAnswerOnATerminal) {
  struct Case {
    const char* what;
    std::string typed;
    std::size_t questions;
    std::map<std::string, std::string> tree;  // beside fresh.txt, always written
  };
  const Case cases[] = {
      {"yes, no, yes", "y\nn\ny\n", 3, {{"a.txt", "new"}, {"b.txt", "old"}, {"c.txt", "new"}}},
      {"All after one no", "n\nA\n", 2, {{"a.txt", "old"}, {"b.txt", "new"}, {"c.txt", "new"}}},
      {"None at once", "N\n", 1, {{"a.txt", "old"}, {"b.txt", "old"}, {"c.txt", "old"}}},
      {"rename, then no", "r\nsub/a2.txt\nn\nn\n", 3,
       {{"a.txt", "old"}, {"sub/a2.txt", "new"}, {"b.txt", "old"}, {"c.txt", "old"}}},
      {"a rename that leaves is asked again", "r\n../out.txt\nr\n/tmp/out.txt\ny\nN\n", 4,
       {{"a.txt", "new"}, {"b.txt", "old"}, {"c.txt", "old"}}},
      {"a renamed name that exists is asked about", "r\nb.txt\ny\nn\nn\n", 4,
       {{"a.txt", "old"}, {"b.txt", "new a"}, {"c.txt", "old"}}},
      {"no answer but one we do not know", "x\ny\nN\n", 3,
       {{"a.txt", "new"}, {"b.txt", "old"}, {"c.txt", "old"}}},
      {"end of input keeps the rest", "y\n\x04", 2, {{"a.txt", "new"}, {"b.txt", "old"}, {"c.txt", "old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OldFiles();
    const test::RunResult run = test::RunQvtoolOnPty({"extract", "-i", "-T", "8", "-d", "q", "ask.zip"}, c.typed);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(Count(run.out, "? [y]es, [n]o, [A]ll, [N]one, [r]ename: "), c.questions) << run.out;
    // In archive order.
    const std::size_t a = run.out.find("replace a.txt?");
    EXPECT_NE(a, std::string::npos) << run.out;
    if (c.questions > 1 && c.tree.count("sub/a2.txt") == 0 && c.typed.find("b.txt") == std::string::npos) {
      EXPECT_LT(a, run.out.find("replace b.txt?")) << run.out;
    }
    EXPECT_EQ(test::ReadFileText("q/fresh.txt"), "new fresh.txt");
    for (const auto& [name, age] : c.tree) {
      const std::string expected = age == "new a" ? "new a.txt" : age + " " + fs::path(name).filename().string();
      EXPECT_EQ(test::ReadFileText(fs::path("q") / name), name == "sub/a2.txt" ? "new a.txt" : expected) << name;
    }
    EXPECT_FALSE(fs::exists("out.txt"));
    EXPECT_FALSE(fs::exists("/tmp/out.txt") && test::ReadFileText("/tmp/out.txt") == "new a.txt");
  }
}

TEST_F(InteractiveExtractTest, WithoutATerminalExistingFilesAreKept) {
  OldFiles();
  const test::RunResult run = test::RunQvtool({"extract", "-i", "-d", "q", "ask.zip"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find("-i: no terminal to ask on"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("skipping: a.txt (exists)"), std::string::npos) << run.out;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    EXPECT_EQ(test::ReadFileText(fs::path("q") / name), std::string("old ") + name);
  }
  EXPECT_EQ(test::ReadFileText("q/fresh.txt"), "new fresh.txt");
}

}  // namespace
}  // namespace qv::tools
