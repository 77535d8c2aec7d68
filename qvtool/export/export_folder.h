// The folder OUT of a web site or text export. Every file is written below
// OUT's descriptor as an OutputFile (no symlink followed, on the way or at
// the file's name; none left half written), the folders on its way made
// likewise, and none where the issue's own file stands.
//
// The names an export wrote are listed in OUT, in `.qvtool.export.list`
// (one a line, after a comment line). The next export into OUT removes the
// files of that list it does not write again, and only those: a file of
// the user's in OUT is never touched. What it cannot remove it names, and
// keeps in the list for the export after it.
#pragma once

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/beneath.h"
#include "qvtool/shared/input_identity.h"

namespace qv::tools {

inline constexpr char kExportListName[] = ".qvtool.export.list";

class ExportFolder {
 public:
  // Opens OUT, made when missing, and reads the list of the export before.
  // Throws ToolError.
  ExportFolder(const std::filesystem::path& dir, const std::filesystem::path& issue);
  // Without Finish (a failed export) the list keeps the names of both
  // exports, so that the next one still knows every file either wrote.
  ~ExportFolder();
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;

  // `name` is relative to OUT, '/' between folders. Throws ToolError.
  void Write(const std::string& name, std::span<const std::uint8_t> bytes);
  void Write(const std::string& name, std::string_view text);

  // Removes the earlier export's files that were not written again and
  // writes the list; returns a sentence for each file it left. Throws
  // ToolError when the list cannot be written.
  std::vector<std::string> Finish();

 private:
  std::set<std::string> ReadList() const;
  void WriteList(const std::set<std::string>& names);

  std::filesystem::path dir_;
  InputIdentity issue_;
  platform::BeneathFolder folder_;
  std::set<std::string> earlier_;  // the list of the export before
  std::set<std::string> written_;
  bool finished_ = false;
};

}  // namespace qv::tools
