// Fuzz target: both readers' contents-script parsers on arbitrary bytes,
// and the member-name rule on every name they give. Beyond the sanitizers'
// findings, it is a crash when a table holds more than its 500 entries, a
// field is longer than its reader keeps, or a name the rule lets through
// would put a working copy anywhere but inside drive C: (the run's
// directory) or a file entry outside the current directory.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "common/member_name.h"
#include "fuzz/reader_fuzz.h"
#include "kernel/contents_script.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "qvtext/contents.h"

namespace {

namespace fs = std::filesystem;

// Whether `path` is `root` or below it (an empty name names drive C: itself).
bool Inside(const fs::path& path, const fs::path& root) {
  const std::string normal = path.lexically_normal().string();
  const std::string root_normal = root.lexically_normal().string();
  return normal == root_normal || normal.compare(0, root_normal.size() + 1, root_normal + "/") == 0;
}

void CheckName(const std::string& name) {
  if (!qv::platform::StaysInCurrentDirectory(name)) return;
  const auto copy = qv::platform::HostPath(qv::common::WorkingCopyName(name));
  if (copy.ok() && !Inside(copy.value, qv::fuzz::Folder() / "c")) std::abort();
  const auto here = qv::platform::HostPath(name);
  if (here.ok() && (here.value.is_absolute() || *here.value.lexically_normal().begin() == "..")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> script(data, size);
  const qv::fuzz::InFolder in_folder;

  qv::kernel::ContentsTable kernel_table;
  qv::kernel::ParseScriptBytes(script, kernel_table);
  if (kernel_table.entries.size() > static_cast<std::size_t>(qv::kernel::kContentsCapacity)) std::abort();
  for (const auto& entry : kernel_table.entries) {
    if (entry.title.size() != qv::common::kEntryTitleLength || entry.file.size() > qv::kernel::kTextCapacity) {
      std::abort();
    }
    CheckName(entry.file);
  }

  const auto text_table = std::make_unique<qv::qvtext::ContentsTable>();
  qv::qvtext::ParseScript(script.first(std::min(size, qv::qvtext::kScriptCapacity)), *text_table);
  if (text_table->entry_count < 0 || text_table->entry_count > qv::qvtext::kMaxEntries) std::abort();
  for (int k = 1; k <= text_table->entry_count; ++k) {
    const qv::qvtext::ContentsEntry& entry = text_table->Entry(k);
    if (entry.title.size() != qv::qvtext::kTitleLength || entry.file_name.size() > qv::qvtext::kFileNameCapacity) {
      std::abort();
    }
    CheckName(entry.file_name);
  }
  return 0;
}
