// UTF-8 sources to the magazine's code page and back, and pack --from-utf8
// on the sample issue against the bytes of the built quenvora.dat.
#include <gtest/gtest.h>

#include <string>

#include "issue_members.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"
#include "qvtool/shared/tool_error.h"
#include "qvtool/pack/utf8_source.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

TEST(Utf8Source, CharactersBecomeTheBytesTheFontDraws) {
  struct Case {
    const char* utf8;
    Bytes cp437;
  };
  const Case cases[] = {
      {"ő ű é", {0x93, ' ', 0x96, ' ', 0x82}},
      {"☺♪⌂", {0x01, 0x0D, 0x7F}},
      {"┌─┐║", {0xDA, 0xC4, 0xBF, 0xBA}},
      {"■ \xC2\xA0", {0xFE, ' ', 0xFF}},  // U+00A0, the no-break space
      {"a\nb\n", {'a', 0x0D, 0x0A, 'b', 0x0D, 0x0A}},
      {"a\r\nb", {'a', 0x0D, 0x0A, 'b'}},
      {"\xEF\xBB\xBF@R", {'@', 'R'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8SourceToCp437(c.utf8, "x"), c.cp437);
  }
}

TEST(Utf8Source, RefusesWhatHasNoPlaceWithFileLineAndColumn) {
  struct Case {
    const char* utf8;
    const char* where;
    const char* words;
  };
  const Case cases[] = {
      {"ab\ncdô", "a.txt:2:3:", "U+00F4 'ô' has no place"},
      {"û", "a.txt:1:1:", "U+00FB"},
      {"Ő", "a.txt:1:1:", "U+0150"},
      {"x\ty", "a.txt:1:2:", "control character"},
      {"x\ry", "a.txt:1:2:", "control character"},
      {"\n\n\xC3", "a.txt:3:1:", "not UTF-8"},
      {"\xC0\xAF", "a.txt:1:1:", "not UTF-8"},       // an overlong '/'
      {"\xED\xA0\x80", "a.txt:1:1:", "not UTF-8"},   // a surrogate
      {"x\xEF\xBB\xBF", "a.txt:1:2:", "U+FEFF"},     // a byte order mark inside the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    try {
      Utf8SourceToCp437(c.utf8, "a.txt");
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with(c.where)) << message;
      EXPECT_NE(message.find(c.words), std::string::npos) << message;
    }
  }
}

TEST(Utf8Source, EveryByteButZeroComesBackTheSame) {
  Bytes all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  all.insert(all.end(), {'\r', '\n', 'z'});
  EXPECT_EQ(Utf8SourceToCp437(Cp437ToUtf8Source(all), "all"), all);
}

TEST(PackFromUtf8, TheSampleSourcesPackToTheBytesOfTheBuiltIssue) {
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"pack", "--from-utf8", "--zip", QV_SAMPLE_SOURCE_DIR, "issue.zip"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<std::string, Bytes> built = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  for (const auto& [name, bytes] : test::IssueMembers("issue.zip")) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(built.contains(name));
    EXPECT_EQ(bytes, built.at(name));
    // and back: the committed UTF-8 source is the issue's text as UTF-8
    if (name.ends_with(".ss") || name.starts_with("cikk") || name == "qvtext.asc") {
      const Bytes source = test::ReadFileBytes(fs::path(QV_SAMPLE_SOURCE_DIR) / name);
      EXPECT_EQ(Cp437ToUtf8Source(bytes), std::string(source.begin(), source.end()));
    }
  }
  // hasznos.txt is a file entry: packed as it stands, CR LF and all.
  EXPECT_EQ(built.at("hasznos.txt"), test::ReadFileBytes(fs::path(QV_SAMPLE_SOURCE_DIR) / "hasznos.txt"));
}

TEST(PackFromUtf8, AnArticleWithAnOCircumflexIsRefusedAndNothingIsWritten) {
  const test::ScratchDir scratch;
  fs::create_directories("src");
  test::WriteFileBytes("src/script.ss", test::ToBytes("@CCikk                              a.txt#\n$\n"));
  test::WriteFileBytes("src/a.txt", test::ToBytes("Első sor\nkettô\n"));
  test::WriteFileBytes("src/kep.bin", test::ToBytes("\xF4 stays as it is"));
  const auto refused = test::RunQvtool({"pack", "--from-utf8", "--zip", "src", "out.zip"}, scratch.path());
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("a.txt:2:5: U+00F4"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists("out.zip"));

  test::WriteFileBytes("src/a.txt", test::ToBytes("Első sor\nkettő\n"));
  const auto packed = test::RunQvtool({"pack", "--from-utf8", "--zip", "src", "out.zip"}, scratch.path());
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  const std::map<std::string, Bytes> members = test::IssueMembers("out.zip");
  EXPECT_EQ(members.at("a.txt"), test::ToBytes("Els\x93 sor\r\nkett\x93\r\n"));
  EXPECT_EQ(members.at("kep.bin"), test::ToBytes("\xF4 stays as it is"));
  EXPECT_EQ(members.at("script.ss"), test::ToBytes("@CCikk                              a.txt#\r\n$\r\n"));
}

}  // namespace
}  // namespace qv::tools
