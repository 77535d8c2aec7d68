// The progress bar of long members: redrawn in place on each new
// percentage, replaced by the member's final line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvtool/commands/progress_line.h"

namespace qv::tools {
namespace {

// What the bar writes to a stream, caught in memory.
class Caught {
 public:
  Caught() : file_(open_memstream(&data_, &size_)) {}
  ~Caught() {
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ProgressLineTest, RedrawsOnNewPercentagesAndEndsWithTheFinalLine) {
  Caught out;
  ProgressLine bar(out.file());
  bar.Start("  inflating: big.bin", 1000);
  EXPECT_TRUE(bar.active());
  for (int i = 0; i < 10; ++i) bar.Advance(1);  // 1 %: one redraw for ten blocks
  bar.Advance(490);                              // 50 %
  bar.Advance(500);                              // 100 %
  bar.Finish("  inflating: big.bin");
  EXPECT_FALSE(bar.active());
  const std::string text = out.text();
  EXPECT_EQ(Count(text, "\r"), 5u) << text;  // 0 %, 1 %, 50 %, 100 % and the final line
  EXPECT_NE(text.find("[" + std::string(15, '#') + std::string(15, ' ') + "]  50%"), std::string::npos) << text;
  EXPECT_NE(text.find("[" + std::string(30, '#') + "] 100%"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r  inflating: big.bin\033[K\n")) << text;
}

TEST(ProgressLineTest, WithoutABarTheFinalLineStandsAlone) {
  Caught out;
  ProgressLine bar(out.file());
  bar.Advance(100);
  bar.Finish("     copying: a.txt");
  EXPECT_EQ(out.text(), "     copying: a.txt\n");
}

}  // namespace
}  // namespace qv::tools
