// Files a program writes for the user (a saved article, a file entry, a
// screenshot, qvtool's outputs): made below the folder's descriptor under a
// temporary name beside the target, and put in place by a rename only once
// whole, its data on the disk first. A write that fails (a full disk)
// leaves whatever stood under the name as it was, and removes the
// temporary; so does a signal that ends the process meanwhile, where the
// program has the signals taken so (platform/unfinished_files.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/beneath.h"
#include "platform/unfinished_files.h"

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

// How a UserFile is written: the prefix of its temporary's name (six
// letters or digits follow), and whether its data is waited for on the disk
// before the rename puts it in place. Without that wait a power loss soon
// after can leave the name holding an empty file, the earlier one gone: a
// saved article, a file entry, a screenshot and a named output of qvtool's
// are few and small, and wait. A folder of many files made again from
// their source at will (an export) need not.
struct UserFileOptions {
  std::string_view temporary_prefix = ".quenvora-";
  bool synced = true;
};

class UserFile {
 public:
  UserFile() = default;
  UserFile(UserFile&& other) noexcept;
  UserFile& operator=(UserFile&& other) noexcept;
  UserFile(const UserFile&) = delete;
  UserFile& operator=(const UserFile&) = delete;
  // Removes the temporary when the file was not put in place (as a failed
  // Close, Replace, ReplaceExactName or PlaceUnderFreeName does at once).
  ~UserFile();

  // Creates the temporary in the folder of `name`, a path relative to
  // `folder`, which must outlive it.
  static BeneathError Begin(const BeneathFolder& folder, std::string_view name, UserFile& out,
                            const UserFileOptions& options = {});

  File& file() { return file_; }
  // Writes all of `data`; a count stored short is a full disk (ENOSPC).
  BeneathError Write(std::span<const std::uint8_t> data);

  // Waits for the data on the disk (when synced) and closes the file,
  // noting what it is; a failure removes the temporary. The calls below
  // that put it in place close it first themselves when this was not
  // called.
  BeneathError Close();
  // The file as it was closed, once it was.
  const std::optional<FileIdentity>& identity() const { return identity_; }

  // Closes the file and renames it over the entry that stands for the name
  // given to Begin (in any case; its spelling is kept), or to that name. A
  // symlink there is refused (error 5, ELOOP): it is neither followed nor
  // replaced.
  BeneathError Replace();
  // Closes the file and renames it to the name given to Begin, as spelt,
  // over whatever stands there but a folder (EISDIR): a symlink there is
  // replaced, never followed.
  BeneathError ReplaceExactName();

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
  // Close unless it was closed; false with `error` set when it fails or
  // nothing is left to place.
  bool Closed(BeneathError& error);
  // After a rename: `error` kept, the temporary gone either way; once in
  // place as `placed_as`, the file is handed to the user.
  BeneathError Placed(BeneathError error, std::string_view placed_as);
  void RemoveTemporary();

  const BeneathFolder* folder_ = nullptr;
  std::string name_;
  std::string temporary_;
  File file_;
  bool synced_ = true;
  bool closed_ = false;
  std::optional<FileIdentity> identity_;
  // Watches the temporary; held apart, since it stays where it is in the
  // table of unfinished files while a UserFile moves.
  std::unique_ptr<UnfinishedFile> unfinished_;
};

}  // namespace qv::platform
