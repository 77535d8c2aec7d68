// Fuzz target: the archive test, the central directory walk, the totals and
// the listing of an archive made of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/directory.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace {

// Reads every field, so that anything left undefined shows under the sanitizers.
std::uint64_t g_sink = 0;
void Consume(std::int32_t code, qv::archive::ExtractReport& r) {
  for (const char* p = r.name; *p; ++p) g_sink += static_cast<unsigned char>(*p);
  for (std::int64_t v : {std::int64_t{code}, std::int64_t{r.date_time}, std::int64_t{r.size}, std::int64_t{r.packed_size},
                         std::int64_t{r.attributes}, std::int64_t{r.method}, std::int64_t{r.ratio},
                         std::int64_t{r.status}, std::int64_t{r.is_directory}})
    g_sink += static_cast<std::uint64_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The working directory stays where it is, for the corpus paths.
  static const qv::test::ScratchDir scratch(qv::test::ScratchDir::Enter::kNo);
  static const std::string input = (scratch.path() / "in.zip").string();
  using namespace qv::archive;
  qv::test::WriteFileBytes(input, std::vector<std::uint8_t>(data, data + size));

  DirectoryCursor cursor;
  for (ArchiveResult rc = OpenDirectory(input.c_str(), cursor); rc == kOk; rc = NextDirectoryEntry(cursor)) {
    for (const char* p = cursor.name; *p; ++p) g_sink += static_cast<unsigned char>(*p);
    g_sink += cursor.size + cursor.packed_size + cursor.header_offset + cursor.method + cursor.attributes;
  }
  CloseDirectory(cursor);
  std::int64_t packed = 0;
  g_sink += static_cast<std::uint64_t>(ArchiveTotals(input.c_str(), packed) + packed);
  // The reports are what is consumed here, not the counts.
  (void)ListArchive(input.c_str(), "", &Consume);
  (void)ListArchive(input.c_str(), "*.txt", &Consume);
  return 0;
}
