/*
 * Writes a file under a temporary name and renames it into place. The constructor begins the
 * temporary, Write adds bytes to it, and Commit, called once at the end, closes and renames it.
 * NamedOutput first opens the folder of a path, then hands its calls on to one OutputFile in it.
 */
#include "qvtool/shared/output_file.h"

#include <cerrno>

#include "qvtool/extract/host_error_words.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

OutputFile::OutputFile(const platform::BeneathFolder& folder, const std::string& relative, std::string shown,
                       Durability durability)
    : shown_(std::move(shown)) {
  const platform::UserFileOptions options{".qvtool-", durability == Durability::kSynced};
  if (const platform::BeneathError created = platform::UserFile::Begin(folder, relative, file_, options);
      !created.ok()) {
    throw ToolError("cannot create " + shown_ + ": " + host_zip::HostErrorWords(created.host_errno));
  }
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (const platform::BeneathError put = file_.Write(bytes); !put.ok()) {
    throw ToolError("cannot write " + shown_ + ": " + platform::DosErrorText(put.error));
  }
}

void OutputFile::Commit() {
  // Closed before the rename, so an error that shows only at the close still leaves the final name
  // as it was.
  if (!file_.Close().ok()) throw ToolError("cannot write " + shown_);
  if (const platform::BeneathError renamed = file_.ReplaceExactName(); !renamed.ok()) {
    throw ToolError("cannot replace " + shown_ + ": " + host_zip::HostErrorWords(renamed.host_errno));
  }
}

NamedOutput::NamedOutput(const std::filesystem::path& path) {
  // Made absolute so that a bare "out.zip" also has a parent folder to open.
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  const std::string leaf = absolute.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") throw ToolError(path.string() + " names a folder, not a file");
  if (const platform::BeneathError opened = platform::BeneathFolder::Open(absolute.parent_path(), false, folder_);
      !opened.ok()) {
    throw ToolError("cannot open the folder of " + path.string() + ": " + host_zip::HostErrorWords(opened.host_errno));
  }
  if (folder_.KindOf(leaf) == platform::EntryKind::kDirectory) throw ToolError(path.string() + " is a folder");
  // Made only now, as it needs the open folder; `folder_` is declared before `file_` and so
  // outlives it.
  file_.emplace(folder_, leaf, path.string(), OutputFile::Durability::kSynced);
}

}  // namespace qv::tools
