// Files a program writes for the user (a saved article, a file entry, a
// screenshot): made below the folder's descriptor under a temporary name
// beside the target, and put in place by a rename only once whole. A write
// that fails (a full disk) leaves whatever stood under the name as it was,
// and removes the temporary.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/beneath.h"

namespace qv::platform {

// The files a run put in place, as it wrote them: a later write of the same
// run may replace one of them as long as it stands unchanged (the same
// device, inode, size and modification time); any other file is the user's.
class WrittenFiles {
 public:
  void Add(const FileIdentity& file) { files_.push_back(file); }
  bool Holds(const std::optional<FileIdentity>& file) const;

 private:
  std::vector<FileIdentity> files_;
};

// The nth other name for `name` when it is taken: "-n" before the extension
// of its last component ("hasznos.txt" -> "hasznos-1.txt", "README" ->
// "README-1", ".profile" -> ".profile-1"); `name` itself for n = 0.
std::string NumberedName(std::string_view name, unsigned n);

class UserFile {
 public:
  UserFile() = default;
  UserFile(UserFile&& other) noexcept;
  UserFile& operator=(UserFile&& other) noexcept;
  UserFile(const UserFile&) = delete;
  UserFile& operator=(const UserFile&) = delete;
  // Removes the temporary when the file was not put in place (as a failed
  // Replace or PlaceUnderFreeName does at once).
  ~UserFile();

  // Creates the temporary (".quenvora-" and six letters or digits) in the
  // folder of `name`, a path relative to `folder`, which must outlive it.
  static BeneathError Begin(const BeneathFolder& folder, std::string_view name, UserFile& out);

  File& file() { return file_; }
  // Writes all of `data`; a count stored short is a full disk (ENOSPC).
  BeneathError Write(std::span<const std::uint8_t> data);

  // Closes the file and renames it over the entry that stands for the name
  // given to Begin (in any case; its spelling is kept), or to that name. A
  // symlink there is refused (error 5, ELOOP): it is neither followed nor
  // replaced.
  BeneathError Replace();

  // Closes the file and puts it under the first of candidate(0),
  // candidate(1), ... candidate(count - 1) where no entry stands (names
  // compared without regard to ASCII case), or where a file stands that
  // `ours` (when given) holds, which it then replaces; records it in
  // `ours`. `placed` gets the name and its candidate's number. EEXIST when
  // every one is taken.
  struct Placement {
    std::string name;
    unsigned candidate = 0;
  };
  BeneathError PlaceUnderFreeName(const std::function<std::string(unsigned)>& candidate, unsigned count,
                                  WrittenFiles* ours, Placement& placed);

 private:
  // Closes the file, first noting what it is; false with `error` set when
  // the close fails.
  bool Close(BeneathError& error);
  void RemoveTemporary();

  const BeneathFolder* folder_ = nullptr;
  std::string name_;
  std::string temporary_;
  File file_;
  std::optional<FileIdentity> identity_;
};

}  // namespace qv::platform
