// Member names from the contents script that would reach outside the
// current directory: an article or picture entry stops with run-time error
// 2, as a member that was not extracted does, and a file entry does nothing.
// The outside file is never read, overwritten or deleted, even when the
// archive holds a member of that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "kernel_e2e_common.h"

namespace qv::test::kernel_e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOutsideText = "titok\r\n";

enum class Form { kParent, kAbsolute, kDriveC };

struct NameCase {
  char kind;  // the script letter: C article, G picture, Z file
  Form form;
};

std::string CaseName(const NameCase& c) {
  const char* kind = c.kind == 'C' ? "Article" : c.kind == 'G' ? "Picture" : "File";
  const char* forms[] = {"Parent", "Absolute", "DriveC"};
  return std::string(kind) + forms[static_cast<int>(c.form)];
}
void PrintTo(const NameCase& c, std::ostream* os) { *os << CaseName(c); }

// The reader runs in ./work of the scratch directory; the outside files are
// the scratch directory's victim.txt and drive C:'s victim.txt.
class OutsideMemberName : public ReaderTest, public ::testing::WithParamInterface<NameCase> {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    test::WriteFileBytes(scratch_.path() / "victim.txt", test::ToBytes(kOutsideText));
    test::WriteFileBytes(scratch_.drive_c() / "victim.txt", test::ToBytes(kOutsideText));
    fs::create_directory(scratch_.path() / "work");
    fs::current_path(scratch_.path() / "work");
  }
  std::string Name() const {
    switch (GetParam().form) {
      case Form::kParent: return "..\\victim.txt";
      case Form::kAbsolute: return (scratch_.path() / "victim.txt").string();
      case Form::kDriveC: return "c:\\victim.txt";
    }
    return {};
  }
  fs::path Outside() const {
    return GetParam().form == Form::kDriveC ? scratch_.drive_c() / "victim.txt" : scratch_.path() / "victim.txt";
  }
};

TEST_P(OutsideMemberName, GivenEntryNamingAFileOutside_WhenClicked_ThenTheFileIsNeitherReadNorTouched) {
  const NameCase& c = GetParam();
  Start(EntryLine(c.kind, "Kint", Name()), Issue().Member(Name(), "a tartalom, amit az archivum hoz"));
  Click(script(), RowAt(1).x, RowAt(1).y);
  if (c.kind == 'Z') {
    Rest();
    script().Check([this] { EXPECT_TRUE(ShowsIssueLine()); });
    QuitAndRun();
    EXPECT_EQ(FilesHere(), std::vector<std::string>{"quenvora.dat"});
  } else {
    const RunResult result = RunKernel();
    EXPECT_EQ(result.exit_code, 2) << result.err;
    EXPECT_NE(result.err.find("Runtime error 2 at "), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("titok"), std::string::npos) << result.out;
  }
  ASSERT_TRUE(fs::exists(Outside()));
  EXPECT_EQ(test::ReadFileBytes(Outside()), test::ToBytes(kOutsideText));
}

INSTANTIATE_TEST_SUITE_P(Names, OutsideMemberName,
                         ::testing::Values(NameCase{'C', Form::kParent}, NameCase{'C', Form::kAbsolute},
                                           NameCase{'C', Form::kDriveC}, NameCase{'G', Form::kParent},
                                           NameCase{'G', Form::kAbsolute}, NameCase{'G', Form::kDriveC},
                                           NameCase{'Z', Form::kParent}, NameCase{'Z', Form::kAbsolute},
                                           NameCase{'Z', Form::kDriveC}),
                         [](const ::testing::TestParamInfo<NameCase>& case_info) { return CaseName(case_info.param); });

}  // namespace
}  // namespace qv::test::kernel_e2e
