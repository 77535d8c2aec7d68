#include "tools/output_file.h"

#include <cerrno>

#include "tools/host_zip/host_error_words.h"
#include "tools/result_words.h"
#include "tools/tool_error.h"

namespace qv::tools {

OutputFile::OutputFile(const platform::BeneathFolder& folder, std::string relative, std::string shown)
    : folder_(folder), relative_(std::move(relative)), shown_(std::move(shown)) {
  platform::BeneathError created;
  int attempts = 0;
  do {
    temporary_ = platform::TemporaryNameBeside(relative_, ".qvtool-");
    created = folder_.CreateFile(temporary_, platform::BeneathFolder::CreateKind::kExclusive, file_);
  } while (created.host_errno == EEXIST && ++attempts < 100);
  if (!created.ok()) {
    temporary_.clear();
    throw ToolError("cannot create " + shown_ + ": " + host_zip::HostErrorWords(created.host_errno));
  }
}

OutputFile::~OutputFile() {
  if (committed_ || temporary_.empty()) return;
  file_ = platform::File();
  (void)folder_.RemoveFile(temporary_);  // best effort: the failure being reported matters more
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  const auto put = file_.Write(bytes);
  if (!put.ok() || put.value != bytes.size()) {
    throw ToolError("cannot write " + shown_ + ": " +
                    DosErrorWords(put.ok() ? platform::DosError::kDiskFull : put.error));
  }
}

void OutputFile::Commit() {
  if (file_.Close() != platform::DosError::kNone) throw ToolError("cannot write " + shown_);
  const platform::BeneathError renamed = folder_.Rename(temporary_, relative_);
  if (!renamed.ok()) throw ToolError("cannot replace " + shown_ + ": " + host_zip::HostErrorWords(renamed.host_errno));
  committed_ = true;
}

NamedOutput::NamedOutput(const std::filesystem::path& path) {
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  const std::string leaf = absolute.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") throw ToolError(path.string() + " names a folder, not a file");
  if (const platform::BeneathError opened = platform::BeneathFolder::Open(absolute.parent_path(), false, folder_);
      !opened.ok()) {
    throw ToolError("cannot open the folder of " + path.string() + ": " + host_zip::HostErrorWords(opened.host_errno));
  }
  if (folder_.KindOf(leaf) == platform::EntryKind::kDirectory) throw ToolError(path.string() + " is a folder");
  file_.emplace(folder_, leaf, path.string());
}

}  // namespace qv::tools
