// Test issues for the text reader.
#include "issue_builder.h"

#include <cstdio>

#include "common/data_file.h"
#include "platform/files.h"

namespace qv::test {

std::string ScriptLine(char kind, std::string_view title, std::string_view file_name) {
  std::string padded(title.substr(0, 34));
  padded.resize(34, ' ');
  return "@" + std::string(1, kind) + padded + std::string(file_name) + "#\r\n";
}

std::string NumberedTitle(int k) {
  char text[16];
  std::snprintf(text, sizeof text, "Title %03d", k);
  std::string title(text);
  title.resize(34, ' ');
  return title;
}

std::string NumberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

std::string TestCharacterSet() {
  std::string glyphs(4096, '\0');
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < 16; ++r) glyphs[static_cast<std::size_t>(c * 16 + r)] = static_cast<char>(c ^ (r * 17) ^ 0x5A);
  }
  return glyphs;
}

ZipBuilder BasicIssue(std::string_view script, std::string_view picture) {
  ZipBuilder zip;
  zip.Add("font1.bin", TestCharacterSet());
  zip.Add("stext.ss", script);
  zip.Add("qvtext.asc", picture);
  return zip;
}

void WriteDataFile(const ZipBuilder& zip) {
  Bytes bytes = zip.Build();
  common::XorBuffer(bytes, common::kScrambleKey);
  WriteFileBytes(common::kDataFileName, bytes);
}

void WriteDataArchive(const ZipBuilder& zip) {
  WriteFileBytes(platform::HostPath(common::kDataArchiveName).value, zip.Build());
}

}  // namespace qv::test
