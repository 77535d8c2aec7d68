// The calls of the readers' extraction, step by step as ExtractWithOptions
// and ExtractMember take them, on a folder held in memory.
#include "qvtool/issue/extracted_folder.h"

#include <utility>

#include "archive/names.h"
#include "platform/dos_names.h"
#include "qvtool/shared/compared_name.h"

namespace qv::tools {
namespace {

using archive::ArchiveResult;

// The target every call extracts into; the output paths start with it.
constexpr std::string_view kTarget = ".\\";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

ExtractedFolder::ExtractedFolder(std::vector<FolderMember> members)
    : members_(std::move(members)), results_(members_.size(), archive::kOk) {
  for (std::size_t i = 0; i < members_.size(); ++i) by_match_text_[archive::MatchText(members_[i].name)].push_back(i);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const std::string& name = members_[i].name;
    if (!name.ends_with('\\') && !name.ends_with('/')) results_[i] = Call(name);
  }
}

std::optional<std::size_t> ExtractedFolder::RefusedAt(std::string_view dos_name) const {
  const std::string key = ComparedName(dos_name);
  for (std::size_t i = members_.size(); i-- > 0;) {
    if (results_[i] != archive::kOk && ComparedName(members_[i].name) == key) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> ExtractedFolder::FileAt(std::string_view dos_name) const {
  if (dos_name.empty() || !platform::StaysInCurrentDirectory(dos_name)) return std::nullopt;
  const std::optional<std::string> key = Resolve(dos_name);
  if (!key) return std::nullopt;
  const auto found = entries_.find(*key);
  if (found == entries_.end() || found->second.is_folder) return std::nullopt;
  return found->second.member;
}

// The walk over the matching members ends at the first failure; one whose
// data cannot be read abandons the whole call.
ArchiveResult ExtractedFolder::Call(std::string_view spec) {
  for (const std::size_t member : Matching(spec)) {
    const ArchiveResult rc = Extract(member);
    if (rc == archive::kCannotRead || rc == archive::kMalformed) return archive::kAbandoned;
    if (rc != archive::kOk) return rc;
  }
  return archive::kOk;
}

std::vector<std::size_t> ExtractedFolder::Matching(std::string_view spec) const {
  if (archive::SpecIsWholeName(spec)) {
    const auto found = by_match_text_.find(archive::MatchText(spec));
    return found == by_match_text_.end() ? std::vector<std::size_t>{} : found->second;
  }
  std::vector<std::size_t> matching;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (archive::NameMatchesSpec(spec, members_[i].name)) matching.push_back(i);
  }
  return matching;
}

// The checks of the walk, then ExtractMember's: its local header, its file
// (or, when that cannot be made, the folders on the way and the file
// again), its data, and the file taken away when the data fails.
ArchiveResult ExtractedFolder::Extract(std::size_t member) {
  const FolderMember& m = members_[member];
  const std::string output_path = std::string(kTarget) + m.name;
  if (m.name_cut || output_path.size() > static_cast<std::size_t>(archive::kNameCapacity) ||
      !platform::StaysInCurrentDirectory(m.name))
    return archive::kCannotWrite;
  if (m.header != archive::kOk) return m.header;
  const bool is_directory = IsSeparator(output_path.back());
  Creation made = is_directory ? Creation::kPathNotFound : CreateFile(m.name, member);
  if (made == Creation::kPathNotFound) {
    MakeFoldersFor(output_path);
    if (is_directory) return archive::kOk;
    made = CreateFile(m.name, member);
  }
  if (made != Creation::kMade) return archive::kCannotWrite;
  if (m.data != archive::kOk) entries_.erase(*Resolve(m.name));
  return m.data;
}

std::optional<std::string> ExtractedFolder::Resolve(std::string_view dos_name) const {
  std::string key = ComparedName(dos_name);
  // Every part before the last must be a folder.
  for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    const auto found = entries_.find(key.substr(0, slash));
    if (found == entries_.end() || !found->second.is_folder) return std::nullopt;
  }
  return key;
}

ExtractedFolder::Creation ExtractedFolder::CreateFile(std::string_view dos_name, std::size_t member) {
  const std::optional<std::string> key = Resolve(dos_name);
  if (!key) return Creation::kPathNotFound;
  if (key->empty()) return Creation::kRefused;  // the folder itself
  const auto [entry, made] = entries_.try_emplace(*key, Entry{false, member});
  if (made) return Creation::kMade;
  if (entry->second.is_folder) return Creation::kRefused;
  entry->second.member = member;  // replaced
  return Creation::kMade;
}

// Each folder on the way to the last part, made when missing; the first
// that cannot be made (a file on its way) ends it.
void ExtractedFolder::MakeFoldersFor(std::string_view output_path) {
  for (std::size_t i = 1; i < output_path.size(); ++i) {
    if (!IsSeparator(output_path[i]) || IsSeparator(output_path[i - 1])) continue;
    const std::optional<std::string> key = Resolve(output_path.substr(0, i));
    if (!key) return;
    if (!key->empty()) entries_.try_emplace(*key, Entry{true, 0});
  }
}

}  // namespace qv::tools
