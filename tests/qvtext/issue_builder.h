// Test issues for the text reader: contents script lines, articles, a
// character set of our own, and the data file or data archive holding them,
// written into the current directory (a ScratchDir) and its drive C:.
#pragma once

#include <string>
#include <string_view>

#include "zip_builder.h"

namespace qv::test {

// One entry line: '@', the kind letter, the title padded to 34 characters,
// the file name, '#', CR LF.
std::string ScriptLine(char kind, std::string_view title, std::string_view file_name = "");
// "Title 001" ... padded to 34: entry k's title in generated tables.
std::string NumberedTitle(int k);
// Lines "Line 1" to "Line n", each ended by CR LF.
std::string NumberedLines(int n);
// 4096 bytes that differ from the ROM set in every glyph: row r of glyph c
// is c ^ (r * 17) ^ 0x5A.
std::string TestCharacterSet();

// A ZIP holding font1.bin (the test set), stext.ss and qvtext.asc, to which
// a test adds its articles.
ZipBuilder BasicIssue(std::string_view script, std::string_view picture = "PICTURE\r\n");

// quenvora.dat in the current directory: the archive scrambled with our key.
void WriteDataFile(const ZipBuilder& zip);
// c:\quenvora.tmp: the plain archive, as the intro leaves it.
void WriteDataArchive(const ZipBuilder& zip);

}  // namespace qv::test
