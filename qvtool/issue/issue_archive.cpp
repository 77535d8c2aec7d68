// Walking an issue's directory once, each member's local header read on the
// way and its data checked on every core, and decoding a member again when
// it is read, on whichever thread reads it.
#include "qvtool/issue/issue_archive.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "archive/directory.h"
#include "archive/member_io.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "qvtool/extract/archive_model.h"
#include "platform/dos_names.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/shared/reader_directory.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

// Members below this many a worker, or data below this many bytes, are not
// worth a thread of their own.
constexpr std::size_t kMembersAWorker = 64;
constexpr std::int64_t kBytesAWorker = std::int64_t{1} << 20;

// A member's bytes are held in one piece from the start up to this size
// (its local header's, which a damaged header may overstate).
constexpr std::int64_t kLargestReserve = std::int64_t{16} << 20;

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

// Another descriptor on the archive, with a position of its own.
platform::File OpenAgain(const platform::File& archive) {
  platform::DosResult<platform::File> again = archive.OpenAgain();
  if (!again.ok()) throw ToolError("cannot open the archive again: " + platform::DosErrorText(again.error));
  return std::move(again.value);
}

// Each member's data whose local header passed, decoded for its CRC as the
// reader's extraction decodes it, on the usable cores: each worker takes
// every workers-th member, through a descriptor of its own.
void DecodeAll(const platform::File& archive, const std::vector<archive::MemberData>& member_data,
               std::vector<FolderMember>& members) {
  if (!archive.is_open()) return;  // no header passed
  std::int64_t packed = 0;
  for (const archive::MemberData& data : member_data) packed += data.compressed_size;
  const std::size_t workers =
      std::clamp<std::size_t>(std::max<std::size_t>(members.size() / kMembersAWorker,
                                                     static_cast<std::size_t>(packed / kBytesAWorker)),
                              1, host_zip::UsableCores());
  std::vector<platform::File> files;
  for (std::size_t w = 0; w < workers; ++w) files.push_back(OpenAgain(archive));
  std::vector<std::exception_ptr> failures(workers);
  {
    std::vector<std::jthread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        try {
          for (std::size_t i = w; i < members.size(); i += workers) {
            if (members[i].header != archive::kOk) continue;
            archive::MemberIo io;
            io.block_writer = &Discard;
            members[i].data = archive::DecodeMemberData(files[w], member_data[i], io);
          }
        } catch (...) {
          failures[w] = std::current_exception();
        }
      });
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// The one walk over the directory: each entry listed as the reader lists
// it and its local header read as the reader's extraction reads it; then
// the data of all, and the folder that each member's extraction by its own
// name leaves.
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
    member.attributes = cursor.attributes;
    FolderMember& checked = folder_members.emplace_back(FolderMember{member.name, cursor.name_cut});
    checked.header = archive::FindMemberData(archive, cursor, member_data.emplace_back());
  }
  archive::CloseDirectory(cursor);
  DecodeAll(archive, member_data, folder_members);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const FolderMember& checked = folder_members[i];
    members[i].data_result = checked.header != archive::kOk ? checked.header : checked.data;
  }
  return ExtractedFolder(std::move(folder_members));
}

}  // namespace

IssueArchive::IssueArchive(const std::string& user_path)
    : input_(user_path, ArchiveUse::Reader(archive::kNameCapacity)),
      archive_(OpenIssue(input_, user_path)),
      folder_(WalkDirectory(input_, archive_, members_, member_data_)) {
  if (members_.empty()) cap259::RequireDirectory(input_, user_path);
  for (std::size_t i = 0; i < members_.size(); ++i) members_[i].result = folder_.results()[i];
}

std::optional<std::vector<std::uint8_t>> IssueArchive::Read(std::string_view dos_name) const {
  const std::optional<std::size_t> member = folder_.FileAt(dos_name);
  if (!member) return std::nullopt;
  return Decode(*member);
}

std::optional<std::vector<std::uint8_t>> IssueArchive::ReadMember(std::size_t member) const {
  if (members_.at(member).is_directory || members_[member].data_result != archive::kOk) return std::nullopt;
  return Decode(member);
}

std::optional<std::vector<std::uint8_t>> IssueArchive::Decode(std::size_t member) const {
  platform::File file;
  {
    const std::lock_guard lock(spare_lock_);
    if (!spare_.empty()) {
      file = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!file.is_open()) file = OpenAgain(archive_);
  const archive::MemberData& data = member_data_[member];
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(data.uncompressed_size, kLargestReserve)));
  archive::MemberIo io;
  io.block_writer = &Append;
  io.block_context = &bytes;
  const archive::ArchiveResult decoded = archive::DecodeMemberData(file, data, io);
  {
    const std::lock_guard lock(spare_lock_);
    spare_.push_back(std::move(file));
  }
  if (decoded != archive::kOk) return std::nullopt;
  return bytes;
}

std::vector<std::string> IssueArchive::StoredNames() const {
  std::vector<std::string> names;
  try {
    for (const host_zip::Member& member : host_zip::ReadArchive(archive_).members) names.emplace_back(member.stored_name());
  } catch (const host_zip::ArchiveError& e) {
    throw ToolError(std::string("cannot read the stored names: ") + e.what());
  }
  bool same = names.size() == members_.size();
  for (std::size_t i = 0; same && i < names.size(); ++i) {
    std::string as_the_reader_keeps = names[i].substr(0, archive::kNameCapacity);
    std::replace(as_the_reader_keeps.begin(), as_the_reader_keeps.end(), '/', '\\');
    same = as_the_reader_keeps == members_[i].name;
  }
  if (!same) throw ToolError("the archive's directory gives other members to the readers than to qvtool");
  return names;
}

std::string IssueArchive::WhyUnread(std::string_view dos_name) const {
  const std::string shown = platform::Cp437ToUtf8(std::string(dos_name));
  if (dos_name.empty()) return "the member name is empty";
  if (!platform::StaysInCurrentDirectory(dos_name)) return "the member name " + shown + " leaves the current folder";
  if (const std::optional<std::size_t> refused = folder_.RefusedAt(dos_name)) {
    const IssueMember& member = members_[*refused];
    return "the member " + shown + " cannot be extracted: " + ResultWords(member.result, member.method);
  }
  return "the member " + shown + " is not in the issue";
}

}  // namespace qv::tools
