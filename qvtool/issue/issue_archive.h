// An issue opened for qvtool's export and lint: the archive (a plain ZIP or
// a scrambled data file, see qvtool/shared/archive_input.h) is walked once by the
// readers' own archive reader, each member's local header and data checked
// as it extracts them, and every member carries the result the reader gives
// when it is extracted by its own name; a member is read back by the name a
// contents script gives, found as the readers find it (letters without
// regard to case, '\' or '/') in the folder those extractions would leave
// (qvtool/issue/extracted_folder.h), and decoded again from its offset.
// Members may be read from several threads at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/extract.h"
#include "platform/files.h"
#include "qvtool/shared/archive_input.h"
#include "qvtool/issue/extracted_folder.h"

namespace qv::tools {

struct IssueMember {
  std::string name;  // as the reader keeps it: '\' between folders
  std::uint16_t method = 0;
  std::uint32_t dos_date_time = 0;
  bool is_directory = false;
  std::uint8_t attributes = 0;  // the DOS attribute byte; 0 when not made on MS-DOS
  // The reader's result for this member: kOk when extracted, else the
  // failure code of its report (-1 CRC, -2 cannot write, -6 method, -7
  // encrypted, -100 abandoned).
  archive::ArchiveResult result = archive::kOk;
  // Its own local header and data, whatever the names around it: the
  // reader's FindMemberData result, else DecodeMemberData's.
  archive::ArchiveResult data_result = archive::kOk;
};

class IssueArchive {
 public:
  // Throws ToolError when the file is no archive or its directory cannot be
  // walked.
  explicit IssueArchive(const std::string& user_path);

  const std::vector<IssueMember>& members() const { return members_; }
  // The bytes of the member of that DOS name; nothing when it is missing,
  // failed, or the name is empty or leaves the folder. Throws ToolError
  // when the archive cannot be opened again to read it.
  std::optional<std::vector<std::uint8_t>> Read(std::string_view dos_name) const;
  // The bytes of members()[member], whatever name stands for it; nothing
  // for a folder and where its data_result is a failure.
  std::optional<std::vector<std::uint8_t>> ReadMember(std::size_t member) const;
  // Each member's name as the archive stores it, in directory order: not
  // cut, '/' or '\' as written. Read by qvtool's own model of the archive;
  // throws ToolError when that model finds other members than the reader.
  std::vector<std::string> StoredNames() const;
  // Why Read gives nothing for that name, for messages: "the member name is
  // empty", "the member name N leaves the current folder", "the member N
  // cannot be extracted: " and the reader's result for a member of that
  // name that failed, or "the member N is not in the issue".
  std::string WhyUnread(std::string_view dos_name) const;

 private:
  // The member's data decoded from its offset, whose local header passed,
  // through a descriptor of the call's own: one of spare_, else a new one.
  std::optional<std::vector<std::uint8_t>> Decode(std::size_t member) const;

  ArchiveInput input_;
  // The walk and StoredNames seek it.
  mutable platform::File archive_;
  // Descriptors on the archive that no decode holds, each with a position
  // of its own, for the decodes after.
  mutable std::mutex spare_lock_;
  mutable std::vector<platform::File> spare_;
  std::vector<IssueMember> members_;
  std::vector<archive::MemberData> member_data_;  // each member's, where its local header passed
  ExtractedFolder folder_;
};

}  // namespace qv::tools
