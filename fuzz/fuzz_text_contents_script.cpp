// Fuzz target: the text reader's contents-script parser on arbitrary bytes
// (as much as its script buffer holds), and the member-name rule on every
// name it gives. Beyond the sanitizers' findings, it is a crash when the
// table holds more entries than the reader keeps, a field is longer than
// it keeps, or a name the rule lets through would leave drive C: or the
// current directory. Apart from the graphical reader's target: each reader
// is built on its own archive reader (another name capacity), and one
// program holds only one of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "fuzz/reader_fuzz.h"
#include "qvtext/contents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::fuzz::InFolder in_folder;
  const auto table = std::make_unique<qv::qvtext::ContentsTable>();
  qv::qvtext::ParseScript(std::span<const std::uint8_t>(data, std::min(size, qv::qvtext::kScriptCapacity)), *table);
  if (table->entry_count < 0 || table->entry_count > qv::qvtext::kMaxEntries) std::abort();
  for (int k = 1; k <= table->entry_count; ++k) {
    const qv::qvtext::ContentsEntry& entry = table->Entry(k);
    if (entry.title.size() != qv::qvtext::kTitleLength || entry.file_name.size() > qv::qvtext::kFileNameCapacity) {
      std::abort();
    }
    qv::fuzz::CheckEntryName(entry.file_name);
  }
  return 0;
}
