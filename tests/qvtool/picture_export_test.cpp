// The pictures of an export: a BMP becomes a PNG of exactly its colours
// (read back with libpng itself), every other picture is written as it is
// stored (in the e-book too, where it is a stored member), and each picture
// lint says the graphical reader shows otherwise carries a note on the page
// saying so.
#include <gtest/gtest.h>
#include <png.h>

#include <map>
#include <string>

#include "issue_members.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"
#include "qvtool/export/export_model.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/lint/lint.h"

namespace qv::tools {
namespace {

using test::Bytes;
using test::Rgb;

// An entry line of script.ss: kind, title padded to 34 characters, name.
std::string EntryLine(char kind, std::string title, const std::string& name) {
  title.resize(34, ' ');
  return "@" + std::string(1, kind) + title + name + "#\r\n";
}

// The sample issue with `lines` at the top of its script and `added`
// members added or replaced, as a ZIP archive at `path`.
void WriteIssue(const std::string& path, const std::string& lines, const std::map<std::string, Bytes>& added) {
  std::map<std::string, Bytes> members = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  for (const auto& [name, bytes] : added) members[name] = bytes;
  Bytes& script = members["script.ss"];
  script.insert(script.begin(), lines.begin(), lines.end());
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : members) zip.Add(name, bytes);
  zip.WriteTo(path);
}

// The PNG's pixels as libpng reads them, 8-bit RGB row by row.
std::vector<Rgb> PngPixels(const Bytes& png, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<Rgb> pixels;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  return pixels;
}

// Colours whose low bits a 5:6:5 pixel would drop (errors up to 7, 3, 7).
const std::vector<Rgb> kFineColours = {{1, 2, 3},       {7, 3, 7},     {254, 253, 252}, {128, 129, 130},
                                       {0, 0, 0},       {255, 255, 255}, {9, 250, 100},  {63, 64, 65},
                                       {200, 1, 199}, {31, 32, 33},    {6, 6, 6},       {249, 5, 131}};

// A 4x3 picture of the fine colours, as true colours and over a palette.
test::BmpPicture FinePicture() {
  test::BmpPicture p{4, 3, kFineColours, {}, kFineColours};
  for (std::uint8_t i = 0; i < 12; ++i) p.indices.push_back(static_cast<std::uint8_t>(11 - i));
  return p;
}

TEST(ExportPictures, ABmpBecomesAPngOfExactlyItsColours) {
  const test::ScratchDir scratch;
  const test::BmpPicture picture = FinePicture();
  using C = test::BmpSpec::Coding;
  const struct {
    const char* name;
    test::BmpSpec spec;
  } cases[] = {{"rgb24.bmp", {24, C::kRgb, 40, false, {}}}, {"pal8.bmp", {8, C::kRgb, 40, false, {}}}};
  std::string lines;
  std::map<std::string, Bytes> added;
  for (const auto& c : cases) {
    lines += EntryLine('G', c.name, c.name);
    added[c.name] = test::WriteBmp(picture, c.spec);
  }
  WriteIssue("bmp.zip", lines, added);
  const ExportModel model = BuildExportModel(IssueArchive("bmp.zip"), "bmp.zip");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ExportItem& item = model.items[i];
    ASSERT_TRUE(item.picture_output.has_value());
    EXPECT_EQ(item.picture_output->extension, ".png");
    int width = 0;
    int height = 0;
    const std::vector<Rgb> pixels = PngPixels(item.picture_output->bytes, width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    std::vector<Rgb> expected = picture.colours;
    if (cases[i].spec.bits == 8) {
      expected.clear();
      for (const std::uint8_t index : picture.indices) expected.push_back(picture.palette[index]);
    }
    ASSERT_EQ(pixels.size(), expected.size());
    for (std::size_t p = 0; p < pixels.size(); ++p) {
      EXPECT_TRUE(pixels[p] == expected[p]) << "pixel " << p << ": " << int{pixels[p].r} << "," << int{pixels[p].g}
                                            << "," << int{pixels[p].b};
    }
  }
}

// A 16x16 JPEG, not the screen's size.
Bytes SmallJpeg() {
  // Made with: convert -size 16x16 xc:red -quality 50 pont.jpg (ImageMagick)
  static const unsigned char kBytes[] = {
#include "small_jpeg.inc"
  };
  return Bytes(std::begin(kBytes), std::end(kBytes));
}

// The words of markup with its tags taken out, as a reader without style
// sheets (an e-book's text, a screen reader) runs them together.
std::string WordsOf(const std::string& markup) {
  std::string words;
  bool in_tag = false;
  for (const char c : markup) {
    if (c == '<' || c == '>') {
      in_tag = c == '<';
    } else if (!in_tag) {
      words += c;
    }
  }
  return words;
}

// Each picture entry, the cover and the closing picture: lint finds a fault
// in it exactly when the export writes none of it or notes what the reader
// shows instead; what is written is the stored picture, and the note is on
// the index, the e-book's page, beside the cover and on the closing page,
// a sentence of its own also where the markup's style is not read.
TEST(ExportPictures, WhatLintSaysOfAPictureTheExportNotesBesideIt) {
  const test::ScratchDir scratch;
  const std::map<std::string, Bytes> sample = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  const Bytes bmp = test::WriteBmp(FinePicture(), {24, test::BmpSpec::Coding::kRgb, 40, false, {}});
  const struct {
    const char* member;
    bool written_as_stored;  // false: a PNG, or nothing when it does not decode
    const char* note;        // words of the note; nullptr for none
  } cases[] = {
      {"kep1.jpg", true, nullptr},                      // 640×480 JPEG: the reader shows it whole
      {"kep.bmp", false, "BMP képnek a helyén szürke"},  // not JPEG: a grey screen
      {"back.gif", true, "GIF képnek a helyén szürke"},
      {"pont.jpg", true, "(16×16)"},                    // JPEG, not the screen's size
      {"rossz.jpg", false, nullptr},                    // does not decode: not exported
  };
  std::string lines;
  for (const auto& c : cases) lines += EntryLine('G', c.member, c.member);
  const Bytes cut(sample.at("kep1.jpg").begin(), sample.at("kep1.jpg").begin() + 600);
  const std::map<std::string, Bytes> added = {
      {"kep.bmp", bmp}, {"pont.jpg", SmallJpeg()}, {"rossz.jpg", cut}, {"presents.jpg", bmp}, {"end.jpg", bmp}};
  WriteIssue("kepek.zip", lines, added);
  const auto stored = [&](const std::string& member) {
    return added.count(member) ? added.at(member) : sample.at(member);
  };

  const IssueArchive issue("kepek.zip");
  const std::vector<LintFinding> findings = LintIssue(issue);
  const auto lint_finds = [&](const std::string& file, long line) {
    return std::any_of(findings.begin(), findings.end(),
                       [&](const LintFinding& f) { return f.file == file && f.line == line; });
  };
  const ExportModel model = BuildExportModel(issue, "kepek.zip");
  const auto site = test::RunQvtool({"export", "kepek.zip", "site"}, scratch.path());
  const auto book = test::RunQvtool({"export", "--format", "epub", "kepek.zip", "kepek.epub"}, scratch.path());
  ASSERT_EQ(site.exit_status, 1) << site.err;  // rossz.jpg does not decode
  ASSERT_EQ(book.exit_status, 1) << book.err;
  const test::Bytes index_bytes = test::ReadFileBytes("site/index.html");
  const std::string index(index_bytes.begin(), index_bytes.end());
  const IssueArchive epub("kepek.epub");
  const auto epub_page = [&](const std::string& name) {
    const Bytes page = epub.Read("OEBPS/" + name).value_or(Bytes{});
    return std::string(page.begin(), page.end());
  };

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].member);
    const ExportItem& item = model.items[i];
    const bool noted = item.picture_output && !item.picture_output->reader_note.empty();
    EXPECT_EQ(lint_finds("script.ss", static_cast<long>(i) + 1), !item.picture_output || noted);
    EXPECT_EQ(cases[i].note != nullptr, noted);
    if (item.picture_output && cases[i].written_as_stored) {
      EXPECT_EQ(item.picture_output->bytes, stored(item.member));
    }
    if (!noted) continue;
    const std::string& note = item.picture_output->reader_note;
    EXPECT_NE(note.find(cases[i].note), std::string::npos) << note;
    EXPECT_NE(index.find("<span class=\"note\">" + note + "</span>"), std::string::npos);
    // The picture's own page, in both formats, says it in the caption.
    const std::string in_caption = "<span class=\"note\">" + note + "</span></figcaption>";
    EXPECT_NE(epub_page(item.stem + ".xhtml").find(in_caption), std::string::npos);
    const Bytes web_page = test::ReadFileBytes(scratch.path() / "site" / (item.stem + ".html"));
    EXPECT_NE(std::string(web_page.begin(), web_page.end()).find(in_caption), std::string::npos);
    EXPECT_NE(WordsOf(epub_page(item.stem + ".xhtml")).find(" " + note), std::string::npos);
    EXPECT_NE(WordsOf(index).find(" " + note), std::string::npos);
  }
  // presents.jpg, a BMP: the reader draws a grey sheet; the cover is the picture itself.
  EXPECT_TRUE(lint_finds("presents.jpg", 0));
  ASSERT_TRUE(model.cover.has_value());
  EXPECT_EQ(model.cover->extension, ".png");
  EXPECT_NE(model.cover->reader_note.find("BMP képnek a helyén szürke"), std::string::npos);
  EXPECT_NE(index.find("<p class=\"note\">" + model.cover->reader_note + "</p></header>"), std::string::npos);
  EXPECT_NE(epub_page("cover.xhtml").find("<p class=\"note\">" + model.cover->reader_note + "</p>"),
            std::string::npos);
  // end.jpg, a BMP as well: the closing page says so beside the picture.
  EXPECT_TRUE(lint_finds("end.jpg", 0));
  const test::Bytes closing = test::ReadFileBytes("site/vege.html");
  for (const std::string& page : {std::string(closing.begin(), closing.end()), epub_page("vege.xhtml")}) {
    EXPECT_NE(page.find("<p class=\"note\">" + model.cover->reader_note + "</p>"), std::string::npos) << page;
  }
}

TEST(ExportPictures, TheEbookStoresItsPicturesAsTheyAreAndDeflatesTheRest) {
  const test::ScratchDir scratch;
  ASSERT_EQ(test::RunQvtool({"export", "--format", "epub", QV_SAMPLE_DATA_FILE, "minta.epub"}, scratch.path()).exit_status, 0);
  const IssueArchive book("minta.epub");
  int pictures = 0;
  for (std::size_t i = 0; i < book.members().size(); ++i) {
    const IssueMember& member = book.members()[i];
    SCOPED_TRACE(member.name);
    const bool picture = member.name.starts_with("OEBPS\\media\\");
    pictures += picture;
    EXPECT_EQ(member.method, picture || member.name == "mimetype" ? 0 : 8);
    EXPECT_TRUE(book.ReadMember(i).has_value());
  }
  EXPECT_GT(pictures, 1);  // the cover and the picture entries
}

}  // namespace
}  // namespace qv::tools
