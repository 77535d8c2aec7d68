// qvtool lint on a table of broken issues, one fault each: the sample issue
// with one member changed, added or taken away. The sample itself is clean.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "issue_members.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/lint/lint.h"

namespace qv::tools {
namespace {

using test::Bytes;
using Members = std::map<std::string, Bytes>;

// An entry line of a script: kind, title padded to 34 characters, name.
Bytes EntryLine(char kind, std::string title, const std::string& name) {
  title.resize(34, ' ');
  return test::ToBytes("@" + std::string(1, kind) + title + name + "#\r\n");
}

void Prepend(Bytes& script, const Bytes& line) { script.insert(script.begin(), line.begin(), line.end()); }

Bytes Lines(int count, std::size_t length) {
  Bytes text;
  for (int i = 0; i < count; ++i) {
    text.insert(text.end(), length, 'x');
    text.insert(text.end(), {'\r', '\n'});
  }
  return text;
}

// A white 24-bit Windows BMP of width x height.
Bytes WhiteBmp(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + row * height;
  Bytes bmp = test::ToBytes("BM");
  const auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
  const auto u16 = [&](std::uint16_t v) { bmp.push_back(static_cast<std::uint8_t>(v)), bmp.push_back(static_cast<std::uint8_t>(v >> 8)); };
  u32(size), u32(0), u32(54);                   // file size, reserved, pixel data offset
  u32(40), u32(width), u32(height), u16(1), u16(24);  // BITMAPINFOHEADER: size, width, height, planes, bits
  u32(0), u32(row * height), u32(2835), u32(2835), u32(0), u32(0);  // uncompressed, image size, 72 dpi, colours
  bmp.resize(size, 0xFF);
  return bmp;
}

struct Case {
  const char* name;
  std::function<void(Members&)> change;
  const char* file;
  long line;
  LintReader reader;
  const char* problem;  // words of the finding
};

const Case kCases[] = {
    {"line without marker", [](Members& m) { Prepend(m["script.ss"], test::ToBytes("Tartalom\r\n")); },
     "script.ss", 1, LintReader::kKernel, "no entry marker"},
    {"line ends in the title", [](Members& m) { Prepend(m["script.ss"], test::ToBytes("@CRövid#\r\n")); },
     "script.ss", 1, LintReader::kKernel, "ends inside the title"},
    {"no hash after the name", [](Members& m) {
       Bytes line = EntryLine('C', "Cikk", "cikk01.txt");
       line.erase(line.end() - 3);
       Prepend(m["script.ss"], line);
     }, "script.ss", 1, LintReader::kKernel, "no '#'"},
    {"unknown kind", [](Members& m) { Prepend(m["script.ss"], EntryLine('X', "Mi ez?", "cikk01.txt")); },
     "script.ss", 1, LintReader::kKernel, "unknown kind letter 'X'"},
    {"501 entries", [](Members& m) {
       Bytes script;
       for (int i = 0; i < 501; ++i) {
         const Bytes line = EntryLine('R', "Rovat", "");
         script.insert(script.end(), line.begin(), line.end());
       }
       m["script.ss"] = script;
     }, "script.ss", 501, LintReader::kKernel, "more than 500 entries"},
    {"script over 32767 bytes", [](Members& m) { m["script.ss"].resize(40000, ' '); },
     "script.ss", 0, LintReader::kKernel, "more than 32767"},
    {"missing article", [](Members& m) { Prepend(m["script.ss"], EntryLine('C', "Nincs", "nincs.txt")); },
     "script.ss", 1, LintReader::kKernel, "nincs.txt is not in the issue"},
    {"name leaves the folder", [](Members& m) { Prepend(m["script.ss"], EntryLine('Z', "Ki", "..\\kint.txt")); },
     "script.ss", 1, LintReader::kKernel, "leaves the current folder"},
    {"empty name", [](Members& m) { Prepend(m["script.ss"], EntryLine('Z', "Minden", "")); },
     "script.ss", 1, LintReader::kKernel, "the member name is empty"},
    {"picture entry not JPEG", [](Members& m) { Prepend(m["script.ss"], EntryLine('G', "Gomb", "back.gif")); },
     "script.ss", 1, LintReader::kKernel, "back.gif is not a JPEG"},
    {"picture entry does not decode", [](Members& m) {
       m["rossz.jpg"] = Bytes(m["kep1.jpg"].begin(), m["kep1.jpg"].begin() + 600);
       Prepend(m["script.ss"], EntryLine('G', "Rossz", "rossz.jpg"));
     }, "script.ss", 1, LintReader::kKernel, "rossz.jpg does not decode"},
    {"picture entry not 640x480", [](Members& m) { Prepend(m["script.ss"], EntryLine('G', "Pont", "pont.jpg")); },
     "script.ss", 1, LintReader::kKernel, "640×480"},
    {"skin member does not decode", [](Members& m) { m["load.jpg"].resize(500); },
     "load.jpg", 0, LintReader::kKernel, "does not decode"},
    {"skin member missing", [](Members& m) { m.erase("presents.jpg"); },
     "presents.jpg", 0, LintReader::kKernel, "missing"},
    {"end picture not full screen", [](Members& m) { m["end.jpg"] = m["pont.jpg"]; },
     "end.jpg", 0, LintReader::kKernel, "not 640×480"},
    {"pointer not a BMP", [](Members& m) { m["!.BMP"] = m["back.gif"]; },
     "!.BMP", 0, LintReader::kKernel, "not a BMP"},
    {"pointer wider than the screen", [](Members& m) { m["!.BMP"] = WhiteBmp(641, 2); },
     "!.BMP", 0, LintReader::kKernel, "larger than the screen"},
    {"article of 65537 lines", [](Members& m) {
       m["hosszu.txt"] = Lines(65537, 1);
       Prepend(m["script.ss"], EntryLine('C', "Hosszú", "hosszu.txt"));
     }, "hosszu.txt", 0, LintReader::kKernel, "more than 65536 lines"},
    {"short font", [](Members& m) { m["font1.bin"].resize(4000); },
     "font1.bin", 0, LintReader::kBoth, "4000 bytes"},
    {"empty article", [](Members& m) { m["cikk01.txt"].clear(); },
     "cikk01.txt", 0, LintReader::kBoth, "empty"},
    {"article without a last line end", [](Members& m) {
       for (const char c : std::string("utolsó sor")) m["cikk02.txt"].push_back(static_cast<std::uint8_t>(c));
     }, "cikk02.txt", 25, LintReader::kKernel, "no line end"},
    {"article with 1001 lines", [](Members& m) { m["cikk03.txt"] = Lines(1001, 10); },
     "cikk03.txt", 1001, LintReader::kQvtext, "more than 1000"},
    {"article line of 74 columns", [](Members& m) {
       Bytes text = Lines(3, 20);
       const Bytes wide = Lines(1, 74);
       text.insert(text.end(), wide.begin(), wide.end());
       m["cikk04.txt"] = text;
     }, "cikk04.txt", 4, LintReader::kQvtext, "longer than 73"},
    {"text script kind other than R and C", [](Members& m) {
       Prepend(m["stext.ss"], EntryLine('G', "Kép", "kep1.jpg"));
     }, "stext.ss", 1, LintReader::kQvtext, "kind letter 'G'"},
    {"text script name past 13 characters", [](Members& m) {
       m["tizenharom.tx"] = m["cikk01.txt"];
       Prepend(m["stext.ss"], EntryLine('C', "Hosszú", "tizenharom.txt"));
     }, "stext.ss", 1, LintReader::kQvtext, "longer than 13"},
    {"text reader's title picture missing", [](Members& m) { m.erase("qvtext.asc"); },
     "qvtext.asc", 0, LintReader::kQvtext, "missing"},
};

// A 16x16 JPEG, not the screen's size: the sample's picture is 640x480.
Bytes SmallJpeg() {
  // Made with: convert -size 16x16 xc:red -quality 50 pont.jpg (ImageMagick)
  static const unsigned char kBytes[] = {
#include "small_jpeg.inc"
  };
  return Bytes(std::begin(kBytes), std::end(kBytes));
}

std::string Described(const std::vector<LintFinding>& findings) {
  std::string text;
  for (const LintFinding& f : findings) text += FindingText(f) + "\n";
  return text;
}

TEST(Lint, TheSampleIssueIsClean) {
  const test::ScratchDir scratch;
  const IssueArchive issue(QV_SAMPLE_DATA_FILE);
  const std::vector<LintFinding> findings = LintIssue(issue);
  EXPECT_TRUE(findings.empty()) << Described(findings);
  const auto run = test::RunQvtool({"lint", "--json", QV_SAMPLE_DATA_FILE}, scratch.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "{\"clean\": true, \"findings\": []}\n");
}

TEST(Lint, AMissingMemberOfTheTextReaderSaysItsIntroStops) {
  const test::ScratchDir scratch;
  for (const char* missing : {"stext.ss", "qvtext.asc"}) {
    SCOPED_TRACE(missing);
    Members members = test::IssueMembers(QV_SAMPLE_DATA_FILE);
    members.erase(missing);
    test::ZipBuilder zip;
    for (const auto& [name, bytes] : members) zip.Add(name, bytes);
    zip.WriteTo("broken.zip");
    const std::vector<LintFinding> findings = LintIssue(IssueArchive("broken.zip"));
    ASSERT_EQ(findings.size(), 1u) << Described(findings);
    EXPECT_EQ(findings[0].file, missing);
    EXPECT_EQ(findings[0].effect, "the intro stops with run-time error 2");
  }
}

TEST(Lint, EachBrokenIssueGivesItsOneFinding) {
  const test::ScratchDir scratch;
  Members base = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  base["pont.jpg"] = SmallJpeg();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Members members = base;
    c.change(members);
    test::ZipBuilder zip;
    for (const auto& [name, bytes] : members) zip.Add(name, bytes);
    zip.WriteTo("broken.zip");
    const IssueArchive issue("broken.zip");
    const std::vector<LintFinding> findings = LintIssue(issue);
    ASSERT_EQ(findings.size(), 1u) << Described(findings);
    const LintFinding& f = findings[0];
    EXPECT_EQ(f.file, c.file);
    EXPECT_EQ(f.line, c.line);
    EXPECT_EQ(f.reader, c.reader);
    EXPECT_NE(f.problem.find(c.problem), std::string::npos) << FindingText(f);
    EXPECT_FALSE(f.effect.empty());
  }
}

TEST(Lint, MembersTheArchiveReaderRefusesAreNamedWithItsResult) {
  const test::ScratchDir scratch;
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : test::IssueMembers(QV_SAMPLE_DATA_FILE)) zip.Add(name, bytes);
  zip.AddPacked("tomor.bin", 12, test::ToBytes("bzip2?"), test::ToBytes("data"));  // bzip2: not a reader's method
  zip.Add("titkos.bin", "secret").flags = 1;                                         // encrypted
  zip.Add("serult.bin", "damaged").crc = 0x12345678;
  zip.WriteTo("refused.zip");
  const auto run = test::RunQvtool({"lint", "refused.zip"}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("tomor.bin: both readers: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(-6)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("titkos.bin: both readers: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(-7)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("serult.bin: both readers: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(-1)"), std::string::npos) << run.out;

  const auto json = test::RunQvtool({"lint", "--json", "refused.zip"}, scratch.path());
  EXPECT_EQ(json.exit_status, 1);
  EXPECT_TRUE(json.out.starts_with("{\"clean\": false, \"findings\": [\n  {\"file\": \""));
}

}  // namespace
}  // namespace qv::tools
