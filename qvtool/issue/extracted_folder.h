// The folder the readers' archive reader leaves when each member of an
// archive is extracted into one empty folder by its own name as the member
// spec, one call after another in directory order (directory entries make
// no call of their own), worked out in memory from each member's decode
// results rather than written: every call takes the members its spec
// matches (a name like "cikk*" is a pattern to it) and ends at the first
// failure, a failed member's file is taken away again, a file stands where
// a later member's folder would go and the reverse (archive/extract.cpp
// does each step on disk). Each member carries its own call's result; a
// name then finds what stands at the end, as the readers find names:
// letters without regard to ASCII case, '\' and '/' alike, empty and "."
// parts left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive.h"

namespace qv::tools {

// One central entry, as the calls need it.
struct FolderMember {
  std::string name;  // as the directory walk gives it: '\' between folders
  bool name_cut = false;
  // FindMemberData's result; when 0, DecodeMemberData's.
  archive::ArchiveResult header = archive::kOk;
  archive::ArchiveResult data = archive::kOk;
};

class ExtractedFolder {
 public:
  explicit ExtractedFolder(std::vector<FolderMember> members);

  // The result of each member's call, in directory order (0 for a
  // directory entry): 0, -1, -2, -6, -7, or -100 when the call was
  // abandoned at a member whose data cannot be read (-3, -4).
  const std::vector<archive::ArchiveResult>& results() const { return results_; }
  // The member whose file stands at that DOS name; nothing for a folder,
  // for no file, and for a name that is empty or leaves the folder.
  std::optional<std::size_t> FileAt(std::string_view dos_name) const;
  // The last member of that name, in directory order, whose call failed.
  std::optional<std::size_t> RefusedAt(std::string_view dos_name) const;

 private:
  struct Entry {
    bool is_folder = false;
    std::size_t member = 0;  // a file's
  };
  enum class Creation { kMade, kPathNotFound, kRefused };

  archive::ArchiveResult Call(std::string_view spec);
  archive::ArchiveResult Extract(std::size_t member);
  std::vector<std::size_t> Matching(std::string_view spec) const;
  // The key of a name whose every part but the last is a folder.
  std::optional<std::string> Resolve(std::string_view dos_name) const;
  Creation CreateFile(std::string_view dos_name, std::size_t member);
  void MakeFoldersFor(std::string_view output_path);

  std::vector<FolderMember> members_;
  // The members of each whole-name spec's match text, in directory order.
  std::unordered_map<std::string, std::vector<std::size_t>> by_match_text_;
  // What stands in the folder, by each part of its name in lower case with
  // '/' between; the folder itself ("") is not in it.
  std::unordered_map<std::string, Entry> entries_;
  std::vector<archive::ArchiveResult> results_;
};

}  // namespace qv::tools
