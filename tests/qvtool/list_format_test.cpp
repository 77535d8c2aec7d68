// The fields of qvtool list's lines.
#include <gtest/gtest.h>

#include "tests/support/zip_builder.h"
#include "qvtool/commands/list_format.h"

namespace qv::tools {
namespace {

// Checks the text helpers behind qvtool's listings as plain value-to-string calls, with no archive
// opened. The date, ratio, attribute and name helpers are compared with fixed strings. The line
// builders are also held against their header constants by column position, so widening a column
// in one without the other fails here.
TEST(ListFormatTest, DosDateAndTime) {
  EXPECT_EQ(DosDateTimeText(test::kDefaultDosTime), "2024-06-15 12:30:00");
  // The date is the high half: 0x0021 is year 0 after 1980, month 1, day 1.
  EXPECT_EQ(DosDateTimeText(0x00210000), "1980-01-01 00:00:00");
  // The last second DOS can hold: 2107-12-31 23:59:58.
  EXPECT_EQ(DosDateTimeText(0xFF9FBF7D), "2107-12-31 23:59:58");
}

TEST(ListFormatTest, SpaceSaved) {
  struct Row {
    std::int64_t size, packed;
    const char* saved;
  };
  // An empty member must not divide by zero. 334 of 1000 saves 66.6%, shown as 67%, while exactly
  // 66.5% shows as 66%; growth gives a negative figure.
  const Row rows[] = {{0, 0, "0%"}, {100, 100, "0%"}, {1000, 334, "67%"}, {1000, 335, "66%"},
                      {10, 12, "-20%"}, {3, 0, "100%"}};
  for (const Row& row : rows) EXPECT_EQ(SavedText(row.size, row.packed), row.saved) << row.size << "/" << row.packed;
}

TEST(ListFormatTest, ColumnsLineUpUnderTheHeader) {
  const std::string line = MemberLine(35149, 12106, "deflated", test::kDefaultDosTime, "pics/a.txt");
  EXPECT_EQ(line, "     35149      12106   66% deflated   2024-06-15 12:30:00 pics/a.txt");
  const std::string header = kListHeader;
  EXPECT_EQ(line.find("pics/"), header.find("Name"));
  EXPECT_EQ(line.find("deflated"), header.find("Method"));
  const std::string totals = TotalsLine(35149, 12106, 1);
  EXPECT_EQ(totals.find("1 member"), header.find("Name"));
  // A ten-digit size, too big for 32 bits, exactly fills its column.
  EXPECT_EQ(TotalsLine(5000000000, 2, 2).substr(0, 21), "5000000000          2");
  EXPECT_TRUE(TotalsLine(0, 0, 2).ends_with("2 members"));
}

TEST(ListFormatTest, VerboseColumnsLineUpUnderTheHeader) {
  const std::string line = VerboseMemberLine(35149, 12106, "PPMd", test::kDefaultDosTime, 0x0badf00d, "-rw-r--r--",
                                             "AES-256", "a.txt");
  const std::string header = kVerboseListHeader;
  EXPECT_EQ(line.find("0badf00d"), header.find("CRC-32"));
  EXPECT_EQ(line.find("-rw-r--r--"), header.find("Attributes"));
  EXPECT_EQ(line.find("AES-256"), header.find("Encrypted"));
  EXPECT_EQ(line.find("a.txt"), header.find("Name"));
  EXPECT_EQ(VerboseTotalsLine(1, 1, 3).find("3 members"), header.find("Name"));
}

TEST(ListFormatTest, AttributesShowTheUnixModeOrTheDosBits) {
  struct Row {
    std::uint8_t host;
    std::uint32_t external;
    bool folder;
    const char* shown;
  };
  // For host 3 the mode is the upper 16 bits, and zero there falls back to the DOS bits. 0x16 is
  // folder, hidden and system (0x10 + 2 + 4), so it shows a d even with folder false.
  const Row rows[] = {
      {3, 0100644u << 16, false, "-rw-r--r--"}, {3, 040755u << 16, true, "drwxr-xr-x"},
      {3, 0120777u << 16, false, "lrwxrwxrwx"}, {3, 0104755u << 16, false, "-rwsr-xr-x"},
      {3, 0101644u << 16, false, "-rw-r--r-T"}, {3, 0x20, false, "----a"},  // Unix host without a mode
      {0, 0x21, false, "-r--a"},                {0, 0x16, false, "d-hs-"},
      {0, 0, true, "d----"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(AttributesText(row.host, row.external, row.folder), row.shown) << std::oct << row.external;
}

TEST(ListFormatTest, StoredNamesShowWithSlashes) {
  EXPECT_EQ(StoredNameText("PICS\\A.JPG"), "PICS/A.JPG");
  EXPECT_EQ(StoredNameText("dir\\"), "dir/");
  // The opposite direction: slashes become backslashes, while case and wildcards stay as typed.
  EXPECT_EQ(ReaderPattern("pics/a.jpg"), "pics\\a.jpg");
  EXPECT_EQ(ReaderPattern("*.TXT"), "*.TXT");
}

}  // namespace
}  // namespace qv::tools
