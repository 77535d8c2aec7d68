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
  // resize pads a short title and cuts a long one, counting bytes. "Cikk" gets 30 spaces, so the
  // name begins at offset 36, after '@', the kind letter and the title.
  title.resize(34, ' ');
  return test::ToBytes("@" + std::string(1, kind) + title + name + "#\r\n");
}

void Prepend(Bytes& script, const Bytes& line) { script.insert(script.begin(), line.begin(), line.end()); }

// Each line is length x's and a CR LF, so a row can start from lines with no fault of their own:
// Lines(3, 20) is 66 bytes.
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
  // A BMP row is padded to a multiple of 4 bytes: a width of 641 takes 1923 bytes of pixels and
  // 1924 with padding, so the 641x2 pointer is 54 + 3848 = 3902 bytes.
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + row * height;
  Bytes bmp = test::ToBytes("BM");
  const auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
  const auto u16 = [&](std::uint16_t v) { bmp.push_back(static_cast<std::uint8_t>(v)), bmp.push_back(static_cast<std::uint8_t>(v >> 8)); };
  u32(size), u32(0), u32(54);                   // file size, reserved, pixel data offset
  u32(40), u32(width), u32(height), u16(1), u16(24);  // BITMAPINFOHEADER: size, width, height, planes, bits
  u32(0), u32(row * height), u32(2835), u32(2835), u32(0), u32(0);  // uncompressed, image size, 72 dpi, colours
  // The header pushed so far is 54 bytes, 14 of file header and 40 of info header; the resize adds
  // the pixels and row padding as 0xFF, which is white.
  bmp.resize(size, 0xFF);
  return bmp;
}

void Append(Bytes& text, const std::string& more) { text.insert(text.end(), more.begin(), more.end()); }

// One fault and the one finding it gives, as its line of text: the words
// are the test, so that every message reads as a sentence.
struct Case {
  const char* name;
  // Works on a copy of the sample's members and may replace, cut, add or erase them. operator[]
  // makes an empty member for a name that is not there, so a misspelt name adds a member instead
  // of failing.
  std::function<void(Members&)> change;
  const char* finding;
};

const Case kCases[] = {
    {"line without marker", [](Members& m) { Prepend(m["script.ss"], test::ToBytes("Tartalom\r\n")); },
     "script.ss:1: kernel: the line has no entry marker '@'; the reader makes no entry of it."},
    {"line ends in the title", [](Members& m) { Prepend(m["script.ss"], test::ToBytes("@CRövid#\r\n")); },
     "script.ss:1: kernel: the line ends inside the title (the 34 characters after '@' and the kind letter); "
     "the reader makes no entry of it."},
    {"no hash after the name", [](Members& m) {
       // The line ends in '#', CR, LF, so the third byte from the end is the '#'; the line end
       // stays whole.
       Bytes line = EntryLine('C', "Cikk", "cikk01.txt");
       line.erase(line.end() - 3);
       Prepend(m["script.ss"], line);
     }, "script.ss:1: kernel: the line has no '#' after the member name; the reader makes no entry of it."},
    {"unknown kind", [](Members& m) { Prepend(m["script.ss"], EntryLine('X', "Mi ez?", "cikk01.txt")); },
     "script.ss:1: kernel: the kind letter 'X' is unknown; the reader draws the entry in white and does nothing "
     "when it is clicked."},
    {"501 entries", [](Members& m) {
       Bytes script;
       for (int i = 0; i < 501; ++i) {
         const Bytes line = EntryLine('R', "Rovat", "");
         script.insert(script.end(), line.begin(), line.end());
       }
       m["script.ss"] = script;
     }, "script.ss:501: kernel: the script has more than 500 entries; the reader leaves out this entry and all "
        "after it."},
    {"script over 32767 bytes", [](Members& m) { m["script.ss"].resize(40000, ' '); },
     "script.ss: kernel: the script is 40000 bytes long, more than 32767; the reader reads its first 32767 bytes "
     "only: the entries after them are lost."},
    {"missing article", [](Members& m) { Prepend(m["script.ss"], EntryLine('C', "Nincs", "nincs.txt")); },
     "script.ss:1: kernel: the member nincs.txt is not in the issue; the reader stops with run-time error 2 when "
     "the article is opened."},
    {"name leaves the folder", [](Members& m) { Prepend(m["script.ss"], EntryLine('Z', "Ki", "..\\kint.txt")); },
     "script.ss:1: kernel: the member name ..\\kint.txt leaves the current folder; the reader refuses it and stops "
     "with run-time error 2."},
    {"empty name", [](Members& m) { Prepend(m["script.ss"], EntryLine('Z', "Minden", "")); },
     "script.ss:1: kernel: the member name is empty; the reader's extraction of an empty name extracts every "
     "member of the issue."},
    {"picture entry not JPEG", [](Members& m) { Prepend(m["script.ss"], EntryLine('G', "Gomb", "back.gif")); },
     "script.ss:1: kernel: the member back.gif is not a JPEG picture; the reader loads picture entries as JPEG "
     "only and shows a plain grey screen instead."},
    {"picture entry does not decode", [](Members& m) {
       // The first 600 bytes keep the start of the JPEG and lose the rest, so the fault lies in
       // decoding and not in a missing member.
       m["rossz.jpg"] = Bytes(m["kep1.jpg"].begin(), m["kep1.jpg"].begin() + 600);
       Prepend(m["script.ss"], EntryLine('G', "Rossz", "rossz.jpg"));
     }, "script.ss:1: kernel: the member rossz.jpg does not decode as a JPEG picture; the reader shows a plain "
        "grey screen instead."},
    {"picture entry not 640x480", [](Members& m) { Prepend(m["script.ss"], EntryLine('G', "Pont", "pont.jpg")); },
     "script.ss:1: kernel: the picture pont.jpg is 16×16, not 640×480; the reader draws it at the top left, cut "
     "at the screen's edges or over the contents page."},
    {"skin member does not decode", [](Members& m) { m["load.jpg"].resize(500); },
     "load.jpg: kernel: the member does not decode as a JPEG picture; the reader cannot load it and draws a plain "
     "grey sheet in its place."},
    {"skin member missing", [](Members& m) { m.erase("presents.jpg"); },
     "presents.jpg: kernel: the member presents.jpg is not in the issue; the reader stops with run-time error 2 "
     "as it starts."},
    {"end picture not full screen", [](Members& m) { m["end.jpg"] = m["pont.jpg"]; },
     "end.jpg: kernel: the picture is 16×16, not 640×480; the reader draws it at the top left, cut at the "
     "screen's edges or leaving the rest of the screen as it was."},
    {"pointer not a BMP", [](Members& m) { m["!.BMP"] = m["back.gif"]; },
     "!.BMP: kernel: the member is not a BMP picture; the reader cannot load it and draws a plain grey sheet in "
     "its place."},
    {"pointer wider than the screen", [](Members& m) { m["!.BMP"] = WhiteBmp(641, 2); },
     "!.BMP: kernel: the pointer is 641×2, larger than the screen; the reader cannot show the pointer whole."},
    {"short font", [](Members& m) { m["font1.bin"].resize(4000); },
     "font1.bin: both readers: the font is 4000 bytes long, not 4096; both readers stop with run-time error 100 "
     "(a short read) as they load it."},
    {"text script missing", [](Members& m) { m.erase("stext.ss"); },
     "stext.ss: qvtext: the member stext.ss is not in the issue; the reader stops with run-time error 2 during "
     "its intro."},
    {"text reader's title picture missing", [](Members& m) { m.erase("qvtext.asc"); },
     "qvtext.asc: qvtext: the member qvtext.asc is not in the issue; the reader stops with run-time error 2 when "
     "Enter at the end of its intro asks for the title picture."},
    {"text script kind other than R and C", [](Members& m) {
       // G is a known kind in script.ss, and kep1.jpg is in the sample, so only the text reader's
       // own set of kinds is at issue.
       Prepend(m["stext.ss"], EntryLine('G', "Kép", "kep1.jpg"));
     }, "stext.ss:1: qvtext: the kind letter 'G' is not one the text reader knows (R and C); the reader draws the "
        "entry like a section and does nothing when Enter is pressed on it."},
    {"text script name past 13 characters", [](Members& m) {
       // "tizenharom.txt" has 14 characters and its first 13 are "tizenharom.tx". Storing the
       // article under the cut name keeps a finding about an absent member from joining the one
       // expected.
       m["tizenharom.tx"] = m["cikk01.txt"];
       Prepend(m["stext.ss"], EntryLine('C', "Hosszú", "tizenharom.txt"));
     }, "stext.ss:1: qvtext: the member name tizenharom.txt is longer than 13 characters; the reader cuts it to "
        "tizenharom.tx."},

    // What each reader does to an article's lines.
    {"empty article", [](Members& m) { m["cikk01.txt"].clear(); },
     "cikk01.txt: both readers: the article is empty; both readers show an empty page."},
    {"article of 65537 lines", [](Members& m) {
       // Entered in script.ss only: the text reader, which shows no more than 1000 lines, would
       // otherwise have a finding of its own.
       m["hosszu.txt"] = Lines(65537, 1);
       Prepend(m["script.ss"], EntryLine('C', "Hosszú", "hosszu.txt"));
     }, "hosszu.txt:65537: kernel: the article has more than 65536 lines; the reader shows the first 65536 lines "
        "only."},
    {"lines past 255 characters", [](Members& m) {
       m["szeles.txt"] = Lines(1, 10);
       Append(m["szeles.txt"], std::string(256, 'x') + "\r\n" + std::string(300, 'y') + "\r\n");
       Prepend(m["script.ss"], EntryLine('C', "Széles", "szeles.txt"));
     }, "szeles.txt:2: kernel: 2 lines are longer than 255 characters (the first is here); the reader shows the "
        "first 255 characters of each."},
    {"line ends of LF alone, in both readers", [](Members& m) {
       m["cikk01.txt"] = Lines(2, 10);
       Append(m["cikk01.txt"], "egy\nkettő\nhárom\r\nnégy\r\n");
     }, "cikk01.txt:3: both readers: the line holds line ends of LF alone; the reader takes an LF alone for a "
        "character: it joins the lines around it into one and draws the glyph of byte 10 (◙) in its place."},
    {"article with LF alone and no CR", [](Members& m) {
       m["unix.txt"] = test::ToBytes("egy\nkettő\nhárom\n");
       Prepend(m["script.ss"], EntryLine('C', "Unix", "unix.txt"));
     }, "unix.txt:1: kernel: the article has no CR: its 3 lines end in LF alone; the reader takes an LF alone for a "
        "character and shows no line of the article."},
    {"article without a last line end", [](Members& m) { Append(m["cikk02.txt"], "utolsó sor"); },
     "cikk02.txt:25: kernel: the last line has no line end (CR LF); the reader does not show it."},
    {"article's last lines end in LF alone", [](Members& m) {
       m["vege.txt"] = Lines(2, 5);
       Append(m["vege.txt"], "utolsó előtti\nutolsó\n");
       Prepend(m["script.ss"], EntryLine('C', "Vége", "vege.txt"));
     }, "vege.txt:3: kernel: the last 2 lines have no line end (CR LF); the reader does not show them."},
    {"article with 1001 lines", [](Members& m) { m["cikk03.txt"] = Lines(1001, 10); },
     "cikk03.txt:1001: qvtext: the article has 1001 lines, more than 1000; the reader shows the first 1000 lines "
     "only."},
    {"article line of 74 columns", [](Members& m) {
       m["cikk04.txt"] = Lines(3, 20);
       Append(m["cikk04.txt"], std::string(74, 'x') + "\r\n");
     }, "cikk04.txt:4: qvtext: the line is longer than 73 characters; the reader shows the first 73 characters of "
        "it."},
    {"byte 26 inside an article", [](Members& m) {
       // The 9 bytes not shown are the 7 letters of "rejtett" and its CR LF; byte 26 itself is not
       // counted.
       m["cikk05.txt"] = Lines(1, 10);
       Append(m["cikk05.txt"], "\x1A" "rejtett\r\n");
     }, "cikk05.txt:2: qvtext: byte 26 (end of file) stands before the end of the article; the reader takes it for "
        "the end and does not show the 9 bytes after it."},
};

// A 16x16 JPEG, not the screen's size: the sample's picture is 640x480.
Bytes SmallJpeg() {
  // Made with: convert -size 16x16 xc:red -quality 50 pont.jpg (ImageMagick)
  static const unsigned char kBytes[] = {
#include "small_jpeg.inc"
  };
  return Bytes(std::begin(kBytes), std::end(kBytes));
}

// Keeps the order of the findings and gives an empty string when there are none. Comparing this
// text makes an extra finding show as plainly as a wrong word.
std::string Described(const std::vector<LintFinding>& findings) {
  std::string text;
  for (const LintFinding& f : findings) text += FindingText(f) + "\n";
  return text;
}

// Checks both ways in: LintIssue called directly, whose findings are printed if there are some,
// and the tool's JSON, where a clean issue means exit status 0.
TEST(Lint, TheSampleIssueIsClean) {
  const test::ScratchDir scratch;
  const IssueArchive issue(QV_SAMPLE_DATA_FILE);
  const std::vector<LintFinding> findings = LintIssue(issue);
  EXPECT_TRUE(findings.empty()) << Described(findings);
  const auto run = test::RunQvtool({"lint", "--json", QV_SAMPLE_DATA_FILE}, scratch.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "{\"clean\": true, \"findings\": []}\n");
}

// Repacks the sample's members with one row's change at a time and compares the whole text of
// findings, so a change that sets off a second finding fails its row. EXPECT lets the later rows
// run.
TEST(Lint, EachBrokenIssueGivesItsOneFinding) {
  const test::ScratchDir scratch;
  Members base = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  // Present in each row's archive, though few rows refer to it, so a member that no script names
  // must give no finding.
  base["pont.jpg"] = SmallJpeg();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Members members = base;
    c.change(members);
    test::ZipBuilder zip;
    for (const auto& [name, bytes] : members) zip.Add(name, bytes);
    zip.WriteTo("broken.zip");
    // The temporary archive is destroyed at the end of this statement, so the findings must hold
    // their own text.
    const std::vector<LintFinding> findings = LintIssue(IssueArchive("broken.zip"));
    EXPECT_EQ(Described(findings), c.finding + std::string("\n"));
  }
}

// A file that is no issue still gives a whole JSON object on standard output, beside the message
// on standard error. Exit status 1 is also that of an issue with findings; the "error" key tells
// the two apart.
TEST(Lint, AnIssueThatCannotBeReadIsAJsonErrorToo) {
  const test::ScratchDir scratch;
  test::WriteFileBytes("notes.txt", test::ToBytes("no archive"));
  const auto run = test::RunQvtool({"lint", "--json", "notes.txt"}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "{\"clean\": false, \"error\": \"notes.txt is neither a ZIP archive nor a scrambled data file\", "
            "\"findings\": []}\n");
  EXPECT_NE(run.err.find("qvtool: notes.txt is neither"), std::string::npos) << run.err;
}

// Three members are refused for different reasons, and entries name two of them, so the run must
// show both the archive's finding and what the kernel does about the entry.
TEST(Lint, MembersTheArchiveReaderRefusesAreNamedWithItsResult) {
  const test::ScratchDir scratch;
  Members members = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  // Entries that name a refused member say what it is, not that it is absent.
  Prepend(members["script.ss"], EntryLine('Z', "Sérült", "SERULT.BIN"));
  Prepend(members["script.ss"], EntryLine('C', "Tömör", "tomor.bin"));
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : members) zip.Add(name, bytes);
  zip.AddPacked("tomor.bin", 12, test::ToBytes("bzip2?"), test::ToBytes("data"));  // bzip2: not a reader's method
  zip.Add("titkos.bin", "secret").flags = 1;                                         // encrypted
  // The entry spells the name SERULT.BIN; it must still be found as this member, and the finding
  // keeps the entry's spelling.
  zip.Add("serult.bin", "damaged").crc = 0x12345678;
  zip.WriteTo("refused.zip");
  const auto run = test::RunQvtool({"lint", "refused.zip"}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  // Findings on members come before those on the script, in the order the members were added.
  // titkos.bin has no entry, so it has one finding only.
  EXPECT_EQ(run.out,
            "tomor.bin: both readers: compression method 12 is not supported (-6); neither reader can extract it.\n"
            "titkos.bin: both readers: the member is encrypted (-7); neither reader can extract it.\n"
            "serult.bin: both readers: CRC mismatch: the extracted data is damaged (-1); neither reader can extract "
            "it.\n"
            "script.ss:1: kernel: the member tomor.bin cannot be extracted: compression method 12 is not supported "
            "(-6); the reader stops with run-time error 2 when the article is opened.\n"
            "script.ss:2: kernel: the member SERULT.BIN cannot be extracted: CRC mismatch: the extracted data is "
            "damaged (-1); the reader does nothing when the entry is clicked.\n");

  const auto json = test::RunQvtool({"lint", "--json", "refused.zip"}, scratch.path());
  EXPECT_EQ(json.exit_status, 1);
  EXPECT_TRUE(json.out.starts_with("{\"clean\": false, \"findings\": [\n  {\"file\": \"tomor.bin\", \"line\": 0, "
                                   "\"reader\": \"both readers\", \"problem\": \"compression method 12"))
      << json.out;
}

}  // namespace
}  // namespace qv::tools
