// Line reading of text files: CR, CR LF, a lone LF, byte 26, long lines,
// the end test after the read, and a line end across the read blocks; from
// a file and from the same bytes in memory.
#include "qvtext/text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime_error.h"
#include "scratch_dir.h"
#include "zip_builder.h"

namespace qv::qvtext {
namespace {

// The lines as the reader's loops take them: read, then test for the end.
std::vector<std::string> Lines(TextFileReader& reader, std::size_t capacity) {
  std::vector<std::string> lines;
  do {
    lines.push_back(reader.ReadLine(capacity));
  } while (!reader.AtEnd());
  return lines;
}

// The lines of `content` read from a file; the same bytes read from memory
// must give the same lines.
std::vector<std::string> ReadAll(const std::string& content, std::size_t capacity) {
  qv::test::WriteFileBytes("text.txt", qv::test::ToBytes(content));
  TextFileReader reader("text.txt");
  const std::vector<std::string> lines = Lines(reader, capacity);
  reader.Close();
  TextFileReader in_memory(qv::test::ToBytes(content));
  EXPECT_EQ(Lines(in_memory, capacity), lines) << "read from memory";
  return lines;
}

TEST(TextFile, LineEndsAndTheEndOfFile) {
  qv::test::ScratchDir scratch;
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string content;
    Lines lines;
  } cases[] = {
      {"empty file: one empty line", "", {""}},
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"no end after the last line", "A\r\nB", {"A", "B"}},
      {"CR alone", "A\rB", {"A", "B"}},
      {"LF alone is a character", "A\nB\r\n", {"A\nB"}},
      {"empty lines", "A\r\n\r\n\r\nB", {"A", "", "", "B"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"LF CR", "A\n\rB", {"A\n", "B"}},
      {"byte 26 ends the file", "A\r\nB\x1A" "C\r\nD", {"A", "B"}},
      {"byte 26 first", "\x1A" "ABC", {""}},
      {"byte 26 after a line end", "A\r\n\x1A", {"A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.content, 255), c.lines) << c.name;
}

TEST(TextFile, LongLinesKeepTheirStartAndSkipTheRest) {
  qv::test::ScratchDir scratch;
  const std::string long_line(300, 'x');
  EXPECT_EQ(ReadAll(long_line + "\r\nnext\r\n", 255), (std::vector<std::string>{std::string(255, 'x'), "next"}));
  EXPECT_EQ(ReadAll(std::string(73, 'a') + "bcd\rnext", 73), (std::vector<std::string>{std::string(73, 'a'), "next"}));
  EXPECT_EQ(ReadAll(std::string(80, 'a') + "\x1A" "zz", 73), (std::vector<std::string>{std::string(73, 'a')}));
}

TEST(TextFile, LineEndSplitAcrossReadBlocks) {
  qv::test::ScratchDir scratch;
  // The reader takes 16384 bytes at a time: CR at the last byte of the
  // first block, LF at the first of the next.
  for (std::size_t before : {16382u, 16383u, 16384u}) {
    const std::string content = std::string(before, 'a') + "\r\nb";
    const auto lines = ReadAll(content, 20000);
    ASSERT_EQ(lines.size(), 2u) << before;
    EXPECT_EQ(lines[0].size(), before);
    EXPECT_EQ(lines[1], "b");
  }
}

TEST(TextFile, MissingFileStopsWithTwo) {
  qv::test::ScratchDir scratch;
  try {
    TextFileReader reader("absent.txt");
    FAIL() << "opened";
  } catch (const platform::RuntimeError& stop) {
    EXPECT_EQ(stop.code(), 2);
  }
}

}  // namespace
}  // namespace qv::qvtext
