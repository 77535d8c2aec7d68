// A file qvtool writes for the user, below its folder's open descriptor
// (platform/beneath.h: no symlink followed on the way, no way out of the
// folder), as a platform::UserFile under a temporary name beside its final
// one (".qvtool-" and six random letters or digits), renamed over the final
// name only once it is whole. A failure, an object destroyed before Commit,
// or a signal that ends qvtool meanwhile (once the command has called
// platform::RemoveUnfinishedFilesOnSignal) removes the temporary and leaves
// whatever stood at the final name as it was; a symlink standing there is
// replaced by the file, never written through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/beneath.h"
#include "platform/user_file.h"

namespace qv::tools {

class OutputFile {
 public:
  // Whether the data is waited for on the disk before the rename
  // (platform::UserFileOptions): a named output is, the many files of an
  // export folder are not.
  enum class Durability { kSynced, kUnsynced };

  // `relative` below `folder`, which must outlive the object; `shown` names
  // the file in messages. Throws ToolError when the temporary cannot be
  // made.
  OutputFile(const platform::BeneathFolder& folder, const std::string& relative, std::string shown,
             Durability durability);

  // Throw ToolError naming the file.
  void Write(std::span<const std::uint8_t> bytes);
  void Commit();

  // The file as it was put in place, once it was.
  const std::optional<platform::FileIdentity>& identity() const { return file_.identity(); }

 private:
  platform::UserFile file_;
  std::string shown_;
};

// An output file named on the command line: the folder it is in opened
// (symlinks on the way to that folder are followed: naming it is the
// user's choice), the file written there as a synced OutputFile.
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
