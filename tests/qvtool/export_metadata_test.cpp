// What qvtool export says of an issue as a whole: the e-book's package and
// the web pages' heads from export's options over the metadata file beside
// the data file over the defaults, the file's errors by line, the cover,
// and the same bytes from the same data file.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "export_checks.h"
#include "issue_members.h"
#include "qvtool/export/export_metadata.h"
#include "qvtool/shared/tool_error.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sha256.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

// IssueMembers keys the book's members with backslashes, so lookups here must use them too, while
// the hrefs inside the package have forward slashes. The tests look members up with at(), which
// throws when the name is missing instead of handing back empty bytes.
constexpr char kPackage[] = "OEBPS\\package.opf";

// Takes the bytes as they are, with no decoding, so searches in the result compare UTF-8 byte for
// byte with the literals here.
std::string Text(const test::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The sample's data file copied as issue.dat, without its metadata file.
struct ExportMetadataTest : ::testing::Test {
  // The scratch member is built before this body runs, so the relative name already lands in the
  // scratch directory. GoogleTest makes a new fixture for each test, which therefore gets a fresh
  // copy that it may put a metadata file beside.
  ExportMetadataTest() { fs::copy_file(QV_SAMPLE_DATA_FILE, "issue.dat"); }

  test::ScratchDir scratch;
};

// Each case exports the same data file under a different mix of options and metadata file, then
// checks the package, the language of every page and the whole book with epubcheck. From the
// second case on, the export writes over the book of the case before.
TEST_F(ExportMetadataTest, ThePackageTakesTheOptionsOverTheFileOverTheDefaults) {
  // Taken from the copy, whose bytes are the sample's. The default identifier must begin with the
  // first eight hexadecimal digits of this hash.
  const std::string sample_sha256 = test::Sha256Hex(test::ReadFileBytes("issue.dat"));
  const std::string file =
      "title: QuEnVoRa #2\nlanguage: en\ndate: 2001-02\nidentifier: urn:uuid:0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9\n"
      "publisher: Darmoss & társai\nauthor: Kelvador\n";
  // With file at nullopt the case runs with no metadata file at all, which is not the same as an
  // empty one. The strings in present must each occur in the package, those in absent must not.
  // The language stands apart because it is looked for in the package's element, in its root
  // attribute and in every page.
  struct Case {
    std::string what;
    std::vector<std::string> options;
    std::optional<std::string> file;  // issue.dat.meta
    std::string language;             // of the package and of every page
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // In the third case title, publisher and language come from the options, while 2001-02 and
  // Kelvador still come through from the file, so the precedence holds key by key and not for the
  // file as a whole. The absent strings show that a value once overridden leaves no trace. That
  // case also uses both spellings, "--title X" and "--publisher=X". In the second case
  // dcterms:modified stays at 1999-03-15 although the file sets the date to 2001-02: the
  // metadata's date does not move it.
  const Case cases[] = {
      {"the defaults", {}, std::nullopt, "hu",
       {"<dc:title>QuEnVoRa #1</dc:title>", "<dc:date>1999-03-15</dc:date>",
        "<meta property=\"dcterms:modified\">1999-03-15T12:00:00Z</meta>",
        // a name-based UUID of its own kind (version 8) from the data file's SHA-256
        "<dc:identifier id=\"uid\">urn:uuid:" + sample_sha256.substr(0, 8) + "-"},
       {"<dc:publisher", "<dc:creator", "Unknown"}},
      {"the file", {}, file, "en",
       {"<dc:title>QuEnVoRa #2</dc:title>", "<dc:date>2001-02</dc:date>",
        "<dc:identifier id=\"uid\">urn:uuid:0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9</dc:identifier>",
        "<dc:publisher>Darmoss &amp; társai</dc:publisher>", "<dc:creator>Kelvador</dc:creator>",
        "<meta property=\"dcterms:modified\">1999-03-15T12:00:00Z</meta>"},
       {}},
      {"options over the file", {"--title", "Különszám", "--publisher=Más kiadó", "--language", "de-AT"}, file,
       "de-AT",
       {"<dc:title>Különszám</dc:title>", "<dc:publisher>Más kiadó</dc:publisher>", "<dc:date>2001-02</dc:date>",
        "<dc:creator>Kelvador</dc:creator>"},
       {"QuEnVoRa #2", "Darmoss"}},
      {"options alone", {"--author", "Pixel", "--date", "1999", "--identifier", "QV-0001"}, std::nullopt, "hu",
       {"<dc:title>QuEnVoRa #1</dc:title>", "<dc:creator>Pixel</dc:creator>", "<dc:date>1999</dc:date>",
        "<dc:identifier id=\"uid\">QV-0001</dc:identifier>"},
       {"<dc:publisher", "urn:uuid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case has no metadata file but follows two that do, so without this it would read
    // theirs. Removing a file that is not there is no error.
    fs::remove("issue.dat.meta");
    if (c.file) test::WriteFileBytes("issue.dat.meta", test::ToBytes(*c.file));
    std::vector<std::string> args = {"export", "--format", "epub", "issue.dat", "book.epub"};
    // The options go after the two paths, so this also needs export to accept them there.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = test::RunQvtool(args, scratch.path());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto members = test::IssueMembers("book.epub");
    const std::string opf = Text(members.at(kPackage));
    for (const std::string& line : c.present) EXPECT_NE(opf.find(line), std::string::npos) << line << "\n" << opf;
    for (const std::string& text : c.absent) EXPECT_EQ(opf.find(text), std::string::npos) << text << "\n" << opf;
    EXPECT_NE(opf.find("<dc:language>" + c.language + "</dc:language>"), std::string::npos) << opf;
    EXPECT_NE(opf.find("unique-identifier=\"uid\" xml:lang=\"" + c.language + "\""), std::string::npos) << opf;
    // Only this case leaves the identifier to be derived. The present list pins its first eight
    // digits; the pattern adds the form: an 8 for the version at the start of the third group, one
    // of 8, 9, a or b for the variant at the start of the fourth, and "<" to rule out anything
    // after the twelfth digit of the last.
    if (c.what == "the defaults") {
      const std::regex version_8(R"(urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}<)");
      EXPECT_TRUE(std::regex_search(opf, version_8)) << opf;
    }
    int pages = 0;
    for (const auto& [name, bytes] : members) {
      if (!name.ends_with(".xhtml")) continue;
      ++pages;
      // The space before lang keeps the match from starting inside xml:lang, and the closing ">"
      // makes these the last attributes of the tag.
      EXPECT_NE(Text(bytes).find(" lang=\"" + c.language + "\" xml:lang=\"" + c.language + "\">"), std::string::npos)
          << name;
    }
    EXPECT_GE(pages, 13);  // the cover, the contents, eight articles, two pictures, a file
    test::ExpectEpubcheckPasses("book.epub");
  }
}

// Uses the sample where it lies, not the fixture's copy, because the copy has no metadata file
// beside it. The author option must also win over the author which that file names.
TEST_F(ExportMetadataTest, TheWebPagesCarryTheTitleTheMetadataAndTheLanguage) {
  // The sample's own metadata file beside its data file gives the publisher.
  const auto run = test::RunQvtool({"export", "--author", "Kelvador", QV_SAMPLE_DATA_FILE, "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string index = Text(test::ReadFileBytes("site/index.html"));
  // The identifier's entry stops after urn:uuid: because the rest depends on the data file's hash.
  for (const std::string head : {
           "<title>QuEnVoRa #1 – tartalom</title>",
           "<meta name=\"author\" content=\"Kelvador\"/>",
           "<meta name=\"dcterms.title\" content=\"QuEnVoRa #1\"/>",
           "<meta name=\"dcterms.language\" content=\"hu\"/>",
           "<meta name=\"dcterms.date\" content=\"1999-03-15\"/>",
           "<meta name=\"dcterms.identifier\" content=\"urn:uuid:",
           "<meta name=\"dcterms.publisher\" content=\"A QuEnVoRa szerkesztősége\"/>",
       }) {
    EXPECT_NE(index.find(head), std::string::npos) << head;
    // Being somewhere in the page is not enough: each element has to come before the head closes.
    EXPECT_LT(index.find(head), index.find("</head>")) << head;
  }
  // An article's page puts its own title first and the issue's after it; the index has the issue's
  // title first.
  EXPECT_NE(Text(test::ReadFileBytes("site/002-cikk01.html")).find("<title>Köszöntő – QuEnVoRa #1</title>"),
            std::string::npos);
  int pages = 0;
  // This iterator does not go into subfolders, so only pages at the top of the site are counted.
  for (const auto& entry : fs::directory_iterator("site")) {
    if (entry.path().extension() != ".html") continue;
    ++pages;
    EXPECT_NE(Text(test::ReadFileBytes(entry.path())).find("<html lang=\"hu\">"), std::string::npos) << entry.path();
  }
  // One fewer than the 13 of the book, which has a cover page of its own; in the site the index
  // shows the cover picture.
  EXPECT_EQ(pages, 12);

  ASSERT_EQ(test::RunQvtool({"export", "--format", "text", "--title", "Próba", "issue.dat", "text"}, scratch.path())
                .exit_status,
            0);
  // starts_with also rules out anything ahead of the title, a byte order mark included.
  EXPECT_TRUE(Text(test::ReadFileBytes("text/index.txt")).starts_with("Próba – tartalom\n"));
}

// calibre's ebook-meta reads the sample's book as an e-book reader lists it:
// by its title and its own metadata file's author, not "Unknown".
TEST_F(ExportMetadataTest, AnEbookToolListsTheSampleByItsTitleAuthorLanguageAndDate) {
  const std::string ebook_meta = test::Which("ebook-meta");
  if (ebook_meta.empty()) GTEST_SKIP() << "calibre's ebook-meta not installed";
  ASSERT_EQ(test::RunQvtool({"export", "--format", "epub", QV_SAMPLE_DATA_FILE, "book.epub"}, scratch.path())
                .exit_status,
            0);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);  // calibre will not start as root without it
  const auto listed = test::Run(ebook_meta, {"book.epub"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  // Since the patterns are raw strings, the regex engine reads the \n and not the C++ compiler. "
  // +" allows for the padding before the colon, "hun" is the three-letter form of hu, and the date
  // stops at T so that any time of day passes.
  for (const char* line : {R"(\nTitle +: QuEnVoRa #1\n)", R"(\nAuthor\(s\) +: A QuEnVoRa szerkesztősége\n)",
                           R"(\nPublisher +: A QuEnVoRa szerkesztősége\n)", R"(\nLanguages +: hun\n)",
                           R"(\nPublished +: 1999-03-15T)"}) {
    // The newline put in front lets a pattern that begins with \n match the first line of the
    // output too.
    EXPECT_TRUE(std::regex_search("\n" + listed.out, std::regex(line))) << line << "\n" << listed.out;
  }
}

// The good input packs in what the parser must put up with: a byte order mark before a comment,
// CRLF line ends, a blank line, spaces around key and value, keys in any case, an indented comment
// and a last line without a line end.
TEST(ExportMetadataFile, ItsLinesAreKeysAndValuesOrAnErrorNamingFileAndLine) {
  const MetadataValues read = ParseMetadata(
      "\xEF\xBB\xBF# comment\r\n\r\n  Title :  QuEnVoRa #1  \r\nDATE: 2000-02-29\r\n\t# indented comment\nauthor:a:b",
      "x.meta");
  // The values are indexed in the order in which the unknown-key message lists the keys: title,
  // language, date, identifier, publisher, author. A change of that order breaks these indexes.
  EXPECT_EQ(read[0], "QuEnVoRa #1");  // title
  EXPECT_EQ(read[1], std::nullopt);   // language
  EXPECT_EQ(read[2], "2000-02-29");   // date: a leap day
  EXPECT_EQ(read[5], "a:b");          // author: the first colon ends the key

  const std::pair<std::string, std::string> bad[] = {
      {"title QuEnVoRa", "x.meta:1: not a \"key: value\" line"},
      {"# a\ntitel: QuEnVoRa", "x.meta:2: unknown key \"titel\" (the keys: title, language, date, identifier, "
                               "publisher, author)"},
      {"title: a\n\nTitle: b", "x.meta:3: title given again (first on line 1)"},
      {"date: 1999-02-29", "x.meta:1: date \"1999-02-29\" is not a day, month or year of the calendar "
                           "(YYYY-MM-DD, YYYY-MM or YYYY)"},
      {"date: 1999-13", "x.meta:1: date \"1999-13\" is not a day, month or year of the calendar "
                        "(YYYY-MM-DD, YYYY-MM or YYYY)"},
      {"date: 15.03.1999", "x.meta:1: date \"15.03.1999\" is not a day, month or year of the calendar "
                           "(YYYY-MM-DD, YYYY-MM or YYYY)"},
      {"language: hu_HU", "x.meta:1: language \"hu_HU\" is not a language tag such as hu or en-GB"},
      {"language: h", "x.meta:1: language \"h\" is not a language tag such as hu or en-GB"},
      {"identifier: urn:uuid:1234", "x.meta:1: identifier \"urn:uuid:1234\" is no UUID after urn:uuid: "
                                    "(8-4-4-4-12 hexadecimal digits)"},
      {"publisher:   ", "x.meta:1: publisher is empty"},
      {"title: a\nauthor: \x1b[31mred", "x.meta:2: author holds a control character"},
      {"title: Szerkeszt\x93s\x82g", "x.meta:1: not UTF-8"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    try {
      ParseMetadata(text, "x.meta");
      // Reached only when ParseMetadata did not throw. It records the failure without leaving the
      // loop, so the remaining entries are still tried.
      ADD_FAILURE() << "taken";
    } catch (const ToolError& error) {
      // One side is a std::string, so this compares the text and not the pointers.
      EXPECT_EQ(error.what(), message);
    }
  }
}

// Two kinds of refusal, told apart by the exit status: 1 for a metadata file that cannot be used,
// 2 for a bad option on the command line.
TEST_F(ExportMetadataTest, ABadMetadataFileOrOptionStopsTheExportBeforeAnythingIsWritten) {
  test::WriteFileBytes("issue.dat.meta", test::ToBytes("title: QuEnVoRa #1\ndate: tegnap\n"));
  const auto bad_file = test::RunQvtool({"export", "--format", "epub", "issue.dat", "book.epub"}, scratch.path());
  EXPECT_EQ(bad_file.exit_status, 1);
  EXPECT_NE(bad_file.err.find("qvtool: issue.dat.meta:2: date \"tegnap\" is not a day"), std::string::npos)
      << bad_file.err;
  EXPECT_FALSE(fs::exists("book.epub"));

  fs::remove("issue.dat.meta");
  // A folder under the metadata file's name must be reported, not treated as if there were no
  // metadata file.
  fs::create_directory("issue.dat.meta");
  const auto folder = test::RunQvtool({"export", "issue.dat", "site"}, scratch.path());
  EXPECT_EQ(folder.exit_status, 1);
  EXPECT_NE(folder.err.find("issue.dat.meta is no plain file"), std::string::npos) << folder.err;
  EXPECT_FALSE(fs::exists("site/index.html"));

  // The folder from the step before is still there, yet the option is what gets reported, with
  // status 2: a bad option is refused ahead of the metadata file.
  const auto bad_option = test::RunQvtool({"export", "--language", "magyar nyelv", "issue.dat", "site"}, scratch.path());
  EXPECT_EQ(bad_option.exit_status, 2);
  EXPECT_NE(bad_option.err.find("--language \"magyar nyelv\" is not a language tag"), std::string::npos)
      << bad_option.err;
}

// Exporting twice to different names shows that neither the output's name nor the run itself gets
// into the bytes.
TEST_F(ExportMetadataTest, TheSameDataFileGivesTheSameBytesAnotherAnotherIdentifier) {
  for (const char* book : {"one.epub", "two.epub"}) {
    ASSERT_EQ(test::RunQvtool({"export", "--format", "epub", "issue.dat", book}, scratch.path()).exit_status, 0);
  }
  EXPECT_EQ(test::ReadFileBytes("one.epub"), test::ReadFileBytes("two.epub"));
  for (const char* site : {"one", "two"}) {
    ASSERT_EQ(test::RunQvtool({"export", "issue.dat", site}, scratch.path()).exit_status, 0);
  }
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator("one")) {
    // The export's own list file is left out of the comparison; every other regular file,
    // subfolders included, takes part.
    if (!entry.is_regular_file() || entry.path().filename() == ".qvtool.export.list") continue;
    ++files;
    // The path below "one" is put under "two", so one/media/cover.jpg is compared with
    // two/media/cover.jpg.
    EXPECT_EQ(test::ReadFileBytes(entry.path()), test::ReadFileBytes("two" / entry.path().lexically_relative("one")))
        << entry.path();
  }
  // Without this the test would pass even if the walk had found nothing to compare.
  EXPECT_GT(files, 10);

  // The same members in a plain ZIP archive: another data file, another book.
  test::ZipBuilder zip;
  // Names and contents stay the same and only the container around them changes. The identifier
  // comes from the hash of the whole data file, so it has to change with it.
  for (const auto& [name, bytes] : test::IssueMembers("issue.dat")) zip.Add(name, bytes);
  zip.WriteTo("plain.zip");
  ASSERT_EQ(test::RunQvtool({"export", "--format", "epub", "plain.zip", "plain.epub"}, scratch.path()).exit_status, 0);
  const std::regex identifier("<dc:identifier id=\"uid\">([^<]*)<");
  std::smatch sample_id, plain_id;
  // The match results keep iterators into the searched strings, so both packages need named
  // variables that outlive them.
  const std::string sample_opf = Text(test::IssueMembers("one.epub").at(kPackage));
  const std::string plain_opf = Text(test::IssueMembers("plain.epub").at(kPackage));
  ASSERT_TRUE(std::regex_search(sample_opf, sample_id, identifier));
  ASSERT_TRUE(std::regex_search(plain_opf, plain_id, identifier));
  EXPECT_NE(sample_id[1], plain_id[1]);
}

// Follows the start picture through the book, then the site, then a data file that lacks it.
TEST_F(ExportMetadataTest, TheStartPictureIsTheCoverOfBothFormats) {
  const test::Bytes presents = test::IssueMembers("issue.dat").at("presents.jpg");
  ASSERT_EQ(test::RunQvtool({"export", "--format", "epub", "issue.dat", "book.epub"}, scratch.path()).exit_status, 0);
  const auto members = test::IssueMembers("book.epub");
  const std::string opf = Text(members.at(kPackage));
  std::smatch cover;
  // The manifest's id for the picture is captured, not assumed, because the cover meta element
  // must refer to that same id.
  ASSERT_TRUE(std::regex_search(
      opf, cover, std::regex("<item id=\"(\\w+)\" href=\"media/cover.jpg\" media-type=\"image/jpeg\" "
                             "properties=\"cover-image\"/>")))
      << opf;
  EXPECT_NE(opf.find("<meta name=\"cover\" content=\"" + cover[1].str() + "\"/>"), std::string::npos) << opf;
  // Equal bytes mean the picture is copied as it is, not encoded again.
  EXPECT_EQ(members.at("OEBPS\\media\\cover.jpg"), presents);
  // The cover page opens the book and shows it.
  std::smatch first_page;
  // Takes two steps: the first spine entry gives only an id, which the manifest must then resolve
  // to cover.xhtml.
  ASSERT_TRUE(std::regex_search(opf, first_page, std::regex("<spine>\n<itemref idref=\"(\\w+)\"/>")));
  EXPECT_NE(opf.find("<item id=\"" + first_page[1].str() + "\" href=\"cover.xhtml\""), std::string::npos) << opf;
  EXPECT_NE(Text(members.at("OEBPS\\cover.xhtml")).find("<img src=\"media/cover.jpg\""), std::string::npos);

  ASSERT_EQ(test::RunQvtool({"export", "issue.dat", "site"}, scratch.path()).exit_status, 0);
  EXPECT_EQ(test::ReadFileBytes("site/media/cover.jpg"), presents);
  const std::string index = Text(test::ReadFileBytes("site/index.html"));
  // If the picture were missing, find would return npos, the largest value, and the comparison
  // would fail as well.
  EXPECT_LT(index.find("<img src=\"media/cover.jpg\""), index.find("<h1>Tartalom</h1>"));

  // Without the picture no cover is named.
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : test::IssueMembers("issue.dat")) {
    if (name != "presents.jpg") zip.Add(name, bytes);
  }
  zip.WriteTo("bare.zip");
  const auto bare = test::RunQvtool({"export", "--format", "epub", "bare.zip", "bare.epub"}, scratch.path());
  EXPECT_NE(bare.err.find("no cover"), std::string::npos) << bare.err;
  const std::string bare_opf = Text(test::IssueMembers("bare.epub").at(kPackage));
  // The bare word is searched for, so a manifest item, a meta element or a page for a cover would
  // each fail this.
  EXPECT_EQ(bare_opf.find("cover"), std::string::npos) << bare_opf;
  test::ExpectEpubcheckPasses("bare.epub");
}

TEST_F(ExportMetadataTest, ADamagedTimeStampStillGivesADateAndTime) {
  // Month 15, day 31, 31:63:62: each field at the nearest end of its range.
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : test::IssueMembers("issue.dat")) zip.Add(name, bytes);
  // Only the last member gets the damaged stamp, so the date and time expected below come from
  // that one. In the DOS format the year is seven bits counted from 1980, here 1980 + 127 = 2107,
  // and seconds are stored halved, here 31 * 2 = 62.
  zip.members.back().dos_date_time = 0xFFFFFFFFu;
  zip.WriteTo("damaged.zip");
  ASSERT_EQ(test::RunQvtool({"export", "--format", "epub", "damaged.zip", "book.epub"}, scratch.path()).exit_status, 0);
  const std::string opf = Text(test::IssueMembers("book.epub").at(kPackage));
  // The year and the day are valid as they stand; month 15 becomes 12, hour 31 becomes 23, minute
  // 63 and second 62 become 59.
  EXPECT_NE(opf.find("<meta property=\"dcterms:modified\">2107-12-31T23:59:59Z</meta>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<dc:date>2107-12-31</dc:date>"), std::string::npos) << opf;
  test::ExpectEpubcheckPasses("book.epub");
}

}  // namespace
}  // namespace qv::tools
