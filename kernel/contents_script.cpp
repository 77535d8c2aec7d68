// Reading the contents script into the ContentsTable.
#include "kernel/contents_script.h"

#include <algorithm>
#include <vector>

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/member_name.h"
#include "common/program_file.h"
#include "kernel/texts.h"
#include "platform/console.h"

namespace qv::kernel {

namespace {

constexpr char kScriptName[] = "script.ss";

}  // namespace

void ParseContentsScript(common::ContentsTable& table) {
  table.entries.clear();
  // The result is not looked at: a missing script shows as the open below failing.
  (void)archive::ExtractFromArchive(common::kDataArchiveName, common::kWorkingDirectory, kScriptName);
  const std::string script_copy = common::WorkingCopyName(kScriptName);
  platform::File file = common::OpenReadOrStop(script_copy);
  const std::int64_t size = common::SizeOrStop(file);
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, common::kScriptCapacityBytes));
  std::vector<std::uint8_t> buffer(common::kScriptCapacityBytes);
  common::ReadAllOrStop(file, std::span(buffer).first(wanted));
  if (static_cast<std::size_t>(size) > common::kScriptCapacityBytes) {
    platform::WriteConsoleLine(std::string(texts::kScriptTooLong) + std::to_string(common::kScriptCapacityBytes));
  }
  const int left_out = common::ParseScriptBytes(std::span(buffer).first(wanted), table);
  if (left_out > 0) platform::WriteConsoleLine(std::string(texts::kTooManyEntries) + std::to_string(left_out));
  common::CloseOrStop(file);
  common::DeleteFile(script_copy);
}

}  // namespace qv::kernel
