// Listing an issue and extracting its members one by one.
#include "qvtool/issue/issue_archive.h"

#include <system_error>

#include "platform/dos_names.h"
#include "platform/files.h"
#include "qvtool/shared/reader_directory.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"
#include "qvtool/shared/working_directory.h"

namespace qv::tools {
namespace {

constexpr char kTargetDir[] = ".\\";

void OnListed(void* context, std::int32_t, archive::ExtractReport& report) {
  if (report.status == archive::kReportClosing) return;
  IssueMember member;
  member.name = report.name;
  member.method = report.method;
  member.size = static_cast<std::uint32_t>(report.size);
  member.dos_date_time = static_cast<std::uint32_t>(report.date_time);
  member.is_directory = member.name.ends_with('\\') || member.name.ends_with('/');
  static_cast<std::vector<IssueMember>*>(context)->push_back(std::move(member));
}

// Keeps the failure code of the member's reports in the ArchiveResult the
// context points to.
void OnExtracted(void* context, std::int32_t code, archive::ExtractReport& report) {
  archive::ArchiveResult& failure = *static_cast<archive::ArchiveResult*>(context);
  if (report.status == archive::kReportMemberFailed) failure = static_cast<archive::ArchiveResult>(code);
  if (report.status == archive::kReportAbandoned) failure = archive::kAbandoned;
}

}  // namespace

IssueArchive::IssueArchive(const std::string& user_path)
    : input_(user_path, ArchiveUse::Reader(archive::kNameCapacity)) {
  archive::ReaderOptions listing;
  listing.report = &OnListed;
  listing.context = &members_;
  const archive::ArchiveResult listed = archive::ListWithOptions(input_.reader_name().c_str(), "", listing);
  if (listed < 0) throw ToolError(user_path + ": " + ResultWords(listed));
  if (members_.empty()) cap259::RequireDirectory(input_, user_path);

  const WorkingDirectory in_folder(folder_.path().string());
  for (IssueMember& member : members_) {
    if (member.is_directory) continue;
    archive::ArchiveResult failure = archive::kOk;
    archive::ReaderOptions extraction;  // every existing file is replaced
    extraction.report = &OnExtracted;
    extraction.context = &failure;
    const archive::ArchiveResult rc =
        archive::ExtractWithOptions(input_.reader_name().c_str(), kTargetDir, member.name.c_str(), extraction);
    member.result = rc < 0 ? rc : failure;
  }
}

std::optional<std::filesystem::path> IssueArchive::HostPath(std::string_view dos_name) const {
  if (dos_name.empty() || !platform::StaysInCurrentDirectory(dos_name)) return std::nullopt;
  const WorkingDirectory in_folder(folder_.path().string());
  if (platform::EntryKindOf(dos_name) != platform::EntryKind::kOther) return std::nullopt;
  const auto host = platform::HostPath(dos_name);
  if (!host.ok()) return std::nullopt;
  return std::filesystem::absolute(host.value);
}

std::optional<std::vector<std::uint8_t>> IssueArchive::Read(std::string_view dos_name) const {
  const std::optional<std::filesystem::path> path = HostPath(dos_name);
  if (!path) return std::nullopt;
  auto opened = platform::File::OpenRead(path->string());
  if (!opened.ok()) return std::nullopt;
  auto size = opened.value.Size();
  if (!size.ok()) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.value));
  auto got = opened.value.Read(bytes);
  if (!got.ok() || got.value != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace qv::tools
