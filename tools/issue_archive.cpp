// Walking an issue's directory once, checking each member on the way, and
// decoding a member again when it is read.
#include "tools/issue_archive.h"

#include <utility>

#include "archive/directory.h"
#include "archive/member_io.h"
#include "tools/result_words.h"
#include "tools/tool_error.h"

namespace qv::tools {
namespace {

// A block writer that keeps nothing: the decode's CRC check alone counts.
bool Discard(void*, const std::uint8_t*, std::size_t) { return true; }

bool Append(void* context, const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t>& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
  bytes.insert(bytes.end(), data, data + size);
  return true;
}

// The archive as the reader's extraction opens it; a file that does not
// look like one is refused as its listing refuses it. Left closed when it
// cannot be opened: every member's data then cannot be read.
platform::File OpenIssue(const ArchiveInput& input, const std::string& user_path) {
  if (!archive::LooksLikeArchive(input.reader_name().c_str()))
    throw ToolError(user_path + ": " + ResultWords(archive::kNotAnArchive));
  auto opened = platform::File::OpenRead(input.reader_name());
  return opened.ok() ? std::move(opened.value) : platform::File();
}

// The one walk over the directory: each entry listed as the reader lists
// it, its local header read and its data decoded as the reader's extraction
// does, and the folder that each member's extraction by its own name leaves.
ExtractedFolder WalkDirectory(const ArchiveInput& input, platform::File& archive, std::vector<IssueMember>& members,
                              std::vector<archive::MemberData>& member_data) {
  std::vector<FolderMember> folder_members;
  archive::DirectoryCursor cursor;
  for (archive::ArchiveResult rc = archive::OpenDirectory(input.reader_name().c_str(), cursor); rc == archive::kOk;
       rc = archive::NextDirectoryEntry(cursor)) {
    IssueMember& member = members.emplace_back();
    member.name = cursor.name;
    member.method = cursor.method;
    member.dos_date_time = cursor.date_time;
    member.is_directory = member.name.ends_with('\\') || member.name.ends_with('/');

    FolderMember& checked = folder_members.emplace_back(FolderMember{member.name, cursor.name_cut});
    archive::MemberData& data = member_data.emplace_back();
    checked.header = archive::FindMemberData(archive, cursor, data);
    if (checked.header != archive::kOk) continue;
    archive::MemberIo io;
    io.block_writer = &Discard;
    checked.data = archive::DecodeMemberData(archive, data, io);
  }
  archive::CloseDirectory(cursor);
  return ExtractedFolder(std::move(folder_members));
}

}  // namespace

IssueArchive::IssueArchive(const std::string& user_path)
    : input_(user_path, ArchiveUse::kReader),
      archive_(OpenIssue(input_, user_path)),
      folder_(WalkDirectory(input_, archive_, members_, member_data_)) {
  if (members_.empty()) RequireDirectory(input_, user_path);
  for (std::size_t i = 0; i < members_.size(); ++i) members_[i].result = folder_.results()[i];
}

std::optional<std::vector<std::uint8_t>> IssueArchive::Read(std::string_view dos_name) const {
  const std::optional<std::size_t> member = folder_.FileAt(dos_name);
  if (!member) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  archive::MemberIo io;
  io.block_writer = &Append;
  io.block_context = &bytes;
  if (archive::DecodeMemberData(archive_, member_data_[*member], io) != archive::kOk) return std::nullopt;
  return bytes;
}

}  // namespace qv::tools
