// A file qvtool writes for the user, below its folder's open descriptor
// (platform/beneath.h: no symlink followed on the way, no way out of the
// folder), under a temporary name beside its final one (".qvtool-" and six
// random letters or digits), renamed over the final name only once it is
// whole. A failure, or an object destroyed before Commit, removes the
// temporary and leaves whatever stood at the final name as it was; a
// symlink standing there is replaced by the file, never written through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/beneath.h"

namespace qv::tools {

class OutputFile {
 public:
  // `relative` below `folder`, which must outlive the object; `shown` names
  // the file in messages. Throws ToolError when the temporary cannot be
  // made.
  OutputFile(const platform::BeneathFolder& folder, std::string relative, std::string shown);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Throw ToolError naming the file.
  void Write(std::span<const std::uint8_t> bytes);
  void Commit();

 private:
  const platform::BeneathFolder& folder_;
  std::string relative_;
  std::string shown_;
  std::string temporary_;
  platform::File file_;
  bool committed_ = false;
};

// An output file named on the command line: the folder it is in opened
// (symlinks on the way to that folder are followed: naming it is the
// user's choice), the file written there as an OutputFile.
class NamedOutput {
 public:
  // Throws ToolError when the folder cannot be opened or `path` names no
  // file (ends in '/', ".", "..", or a folder stands there).
  explicit NamedOutput(const std::filesystem::path& path);
  NamedOutput(const NamedOutput&) = delete;
  NamedOutput& operator=(const NamedOutput&) = delete;

  void Write(std::span<const std::uint8_t> bytes) { file_->Write(bytes); }
  void Commit() { file_->Commit(); }

 private:
  platform::BeneathFolder folder_;
  std::optional<OutputFile> file_;
};

}  // namespace qv::tools
