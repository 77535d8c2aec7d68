// Fuzz target: the graphical reader's contents-script parser on arbitrary
// bytes, and the member-name rule on every name it gives. Beyond the
// sanitizers' findings, it is a crash when the table holds more than its
// 500 entries, a field is longer than the reader keeps, or a name the rule
// lets through would leave drive C: or the current directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/reader_fuzz.h"
#include "common/contents_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::fuzz::InFolder in_folder;
  qv::common::ContentsTable table;
  qv::common::ParseScriptBytes(std::span<const std::uint8_t>(data, size), table);
  if (table.entries.size() > static_cast<std::size_t>(qv::common::kContentsCapacity)) std::abort();
  for (const auto& entry : table.entries) {
    if (entry.title.size() != qv::common::kEntryTitleLength || entry.file.size() > qv::common::kScriptLineCapacity) {
      std::abort();
    }
    qv::fuzz::CheckEntryName(entry.file);
  }
  return 0;
}
