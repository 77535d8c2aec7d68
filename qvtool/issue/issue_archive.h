// An issue opened for qvtool's export and lint: the archive (a plain ZIP or
// a scrambled data file, see qvtool/shared/archive_input.h) is listed and each
// member is extracted on its own into a scratch folder by the readers' own
// archive reader, so every member carries the reader's result for it, and
// a member is read back by the name a contents script gives, found as the
// readers find it (letters without regard to case, '\' or '/').
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "qvtool/shared/archive_input.h"
#include "qvtool/shared/scratch_folder.h"

namespace qv::tools {

struct IssueMember {
  std::string name;  // as the reader keeps it: '\' between folders
  std::uint16_t method = 0;
  std::uint32_t size = 0;
  std::uint32_t dos_date_time = 0;
  bool is_directory = false;
  // The reader's result for this member: kOk when extracted, else the
  // failure code of its report (-1 CRC, -2 cannot write, -6 method, -7
  // encrypted, ...).
  archive::ArchiveResult result = archive::kOk;
};

class IssueArchive {
 public:
  // Throws ToolError when the file is no archive or its directory cannot be
  // walked.
  explicit IssueArchive(const std::string& user_path);

  const std::vector<IssueMember>& members() const { return members_; }
  // The bytes of the extracted member of that DOS name; nothing when it is
  // missing, failed, or the name is empty or leaves the folder.
  std::optional<std::vector<std::uint8_t>> Read(std::string_view dos_name) const;
  // The host path of that extracted member (for copying it out as it is).
  std::optional<std::filesystem::path> HostPath(std::string_view dos_name) const;

 private:
  ArchiveInput input_;
  ScratchFolder folder_;
  std::vector<IssueMember> members_;
};

}  // namespace qv::tools
