// Files written for the user: a temporary beside the target, renamed into
// place once whole.
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/hand_to_user.h"

namespace qv::platform {
namespace {

constexpr int kTemporaryAttempts = 100;

}  // namespace

bool WrittenFiles::Holds(const std::optional<FileIdentity>& file) const {
  return file && std::find(files_.begin(), files_.end(), *file) != files_.end();
}

std::string NumberedName(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t slash = name.rfind('/');
  const std::size_t last = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot <= last) dot = name.size();  // no extension, or a leading dot
  return std::string(name.substr(0, dot)) + "-" + std::to_string(n) + std::string(name.substr(dot));
}

UserFile::UserFile(UserFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      synced_(other.synced_),
      closed_(other.closed_),
      identity_(other.identity_),
      unfinished_(std::move(other.unfinished_)) {
  other.temporary_.clear();
}

UserFile& UserFile::operator=(UserFile&& other) noexcept {
  if (this != &other) {
    RemoveTemporary();
    folder_ = other.folder_;
    name_ = std::move(other.name_);
    temporary_ = std::move(other.temporary_);
    file_ = std::move(other.file_);
    synced_ = other.synced_;
    closed_ = other.closed_;
    identity_ = other.identity_;
    unfinished_ = std::move(other.unfinished_);
    other.temporary_.clear();
  }
  return *this;
}

UserFile::~UserFile() { RemoveTemporary(); }

void UserFile::RemoveTemporary() {
  if (temporary_.empty()) return;
  file_ = File();
  (void)folder_->RemoveFile(temporary_);  // best effort: nothing of the user's is at stake
  temporary_.clear();
  unfinished_.reset();
}

BeneathError UserFile::Begin(const BeneathFolder& folder, std::string_view name, UserFile& out,
                             const UserFileOptions& options) {
  out = UserFile();
  auto unfinished = std::make_unique<UnfinishedFile>();
  BeneathError created{DosError::kAccessDenied, EEXIST};
  std::string temporary;
  for (int attempt = 0; created.host_errno == EEXIST && attempt < kTemporaryAttempts; ++attempt) {
    temporary = TemporaryNameBeside(name, options.temporary_prefix);
    created = folder.CreateFile(temporary, BeneathFolder::CreateKind::kExclusive, out.file_, unfinished.get());
  }
  if (!created.ok()) return created;
  out.folder_ = &folder;
  out.name_ = std::string(name);
  out.temporary_ = std::move(temporary);
  out.synced_ = options.synced;
  out.unfinished_ = std::move(unfinished);
  return {};
}

BeneathError UserFile::Write(std::span<const std::uint8_t> data) {
  const DosResult<std::size_t> written = file_.Write(data);
  if (!written.ok()) return {written.error, errno};
  if (written.value != data.size()) return {DosError::kDiskFull, ENOSPC};
  return {};
}

BeneathError UserFile::Close() {
  BeneathError error;
  if (const DosError synced = synced_ ? file_.SyncData() : DosError::kNone; synced != DosError::kNone)
    error = {synced, errno};
  identity_ = IdentityOf(file_);
  if (const DosError closed = file_.Close(); closed != DosError::kNone && error.ok()) error = {closed, errno};
  closed_ = true;
  if (!error.ok()) RemoveTemporary();
  return error;
}

bool UserFile::Closed(BeneathError& error) {
  if (!closed_) {
    error = Close();
  } else if (temporary_.empty()) {
    error = {DosError::kInvalidHandle, EBADF};
  }
  return error.ok();
}

BeneathError UserFile::Placed(BeneathError error, std::string_view placed_as) {
  if (error.ok()) {
    temporary_.clear();
    unfinished_.reset();
    HandToUser(*folder_, placed_as);
  } else {
    RemoveTemporary();
  }
  return error;
}

BeneathError UserFile::Replace() {
  BeneathError error;
  if (!Closed(error)) return error;
  const std::string existing = folder_->CaseBlindEntry(name_);
  if (!existing.empty() && folder_->KindOf(existing) == EntryKind::kSymlink) {
    return Placed({DosError::kAccessDenied, ELOOP}, {});
  }
  const std::string placed_as = existing.empty() ? name_ : existing;
  return Placed(folder_->Rename(temporary_, placed_as), placed_as);
}

BeneathError UserFile::ReplaceExactName() {
  BeneathError error;
  if (!Closed(error)) return error;
  return Placed(folder_->Rename(temporary_, name_), name_);
}

BeneathError UserFile::PlaceUnderFreeName(const std::function<std::string(unsigned)>& candidate, unsigned count,
                                          WrittenFiles* ours, Placement& placed) {
  BeneathError error;
  if (!Closed(error)) return error;
  for (unsigned n = 0; n < count; ++n) {
    const std::string name = candidate(n);
    const std::string existing = folder_->CaseBlindEntry(name);
    if (existing.empty()) {
      error = folder_->Rename(temporary_, name, BeneathFolder::RenameKind::kNoReplace);
      if (error.host_errno == EEXIST) continue;  // made meanwhile
    } else if (ours && ours->Holds(folder_->IdentityOf(existing))) {
      error = folder_->Rename(temporary_, existing);
    } else {
      continue;
    }
    if (!error.ok()) break;
    placed = {existing.empty() ? name : existing, n};
    if (ours && identity_) ours->Add(*identity_);
    return Placed({}, placed.name);
  }
  RemoveTemporary();
  return error.ok() || error.host_errno == EEXIST ? BeneathError{DosError::kAccessDenied, EEXIST} : error;
}

}  // namespace qv::platform
