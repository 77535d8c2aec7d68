// DOS names to host paths, and drive C:.
//
// A DOS name is split at '\' and '/'; empty and "." components vanish, ".."
// is kept for the host to follow. Each component is looked up in the
// directory built so far: the exact spelling when it exists, else the first
// entry (in byte order) that equals it without regard to ASCII case, else the
// spelling as given. Every component but the last must then be a directory
// (else error 3, "path not found", as DOS answers).
//
// Most names are spelt as the host spells them, so the lookup first asks
// the host about the whole name as given (one lstat) and, when only its last
// component is missing, lists the directory as given for a case variant;
// only where these do not settle it does it go component by component.
// Either way the answer is the one the walk gives.
//
// Drive C: is the first of its places that passes the check (DriveCRoot in
// files.h): under $XDG_RUNTIME_DIR, $TMPDIR or /tmp, the user's cache.
// Anyone may make a name in /tmp first, so a place refused (another user's,
// a symlink) never stops the program while a later one passes; the program
// says on stderr where it works instead, and why.
//
// Drive C: is resolved and checked once per root; while a run directory is
// entered, drive C: names go on below it (platform/run_directory.h). Each later use confirms
// with one lstat that the same directory still stands there, ours and with
// mode 0700; where it does not (gone, replaced, a symlink now, its mode
// widened), or when SetDriveCRoot points elsewhere, it is checked again in
// full. A refusal is never kept: the next use checks again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

fs::path g_drive_c_override;
// The entered run directory's name below the root; empty: drive C: is the root.
std::string g_drive_c_subdirectory;

// The drive C: directory that passed the check, and what it was then.
struct CheckedDirectory {
  fs::path path;
  dev_t device;
  ino_t inode;
  uid_t owner;
};
std::optional<CheckedDirectory> g_drive_c;
// Why drive C: was refused at its last check, in words; empty when it passed.
std::string g_drive_c_refusal;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Appends a component to a host path as std::filesystem's operator/= does.
void AppendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The entry of `dir` that stands for `name`: the exact spelling first, else
// the first case variant in byte order; empty when there is none.
std::string FindEntry(const std::string& dir, std::string_view name) {
  struct stat st;
  std::string exact = dir;
  AppendComponent(exact, name);
  if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
  std::string variant;
  detail::ListCaseVariant(AT_FDCWD, dir.c_str(), name, variant);
  return variant;
}

std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      std::string_view part = name.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

bool IsUsableDirectory(const char* dir) {
  struct stat st;
  return dir != nullptr && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(dir, W_OK | X_OK) == 0;
}

// Makes `dir` (its parent must exist) or accepts it when it is a real
// directory of ours; a symlink, another file type or another owner is error
// 5, and `why_not` says which. A wider mode than 0700 on our own directory
// is narrowed to 0700. What passes is kept in g_drive_c.
DosResult<fs::path> PrivateDirectory(const fs::path& dir, std::string& why_not) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why_not = dir.string() + " cannot be made: " + std::strerror(errno);
    return {{}, DosErrorFromErrno(errno)};
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) {
      struct stat st;
      const bool link = ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
      why_not = dir.string() + (link ? " is a symlink" : " is not a directory");
      return {{}, DosError::kAccessDenied};
    }
    why_not = dir.string() + " cannot be opened: " + std::strerror(error);
    return {{}, DosErrorFromErrno(error)};
  }
  struct stat st;
  DosError error = DosError::kNone;
  if (::fstat(fd, &st) != 0) {
    why_not = dir.string() + " cannot be examined: " + std::strerror(errno);
    error = DosErrorFromErrno(errno);
  } else if (st.st_uid != ::geteuid()) {
    why_not = dir.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    error = DosError::kAccessDenied;
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    why_not = dir.string() + " cannot be made private: " + std::strerror(errno);
    error = DosErrorFromErrno(errno);
  }
  ::close(fd);
  if (error != DosError::kNone) return {{}, error};
  g_drive_c = CheckedDirectory{dir, st.st_dev, st.st_ino, st.st_uid};
  return {dir, DosError::kNone};
}

// The places drive C: may be, in order: $XDG_RUNTIME_DIR/quenvora (the
// user's own by the XDG rules), $TMPDIR (else /tmp)/quenvora-<uid>, and
// $XDG_CACHE_HOME (else ~/.cache)/quenvora, which nobody else can make
// first.
std::vector<fs::path> DriveCPlaces() {
  std::vector<fs::path> places;
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (IsUsableDirectory(runtime_dir)) places.push_back(fs::path(runtime_dir) / "quenvora");
  const char* tmp_dir = std::getenv("TMPDIR");
  places.push_back(fs::path(IsUsableDirectory(tmp_dir) ? tmp_dir : "/tmp") / ("quenvora-" + std::to_string(::getuid())));
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  fs::path cache;
  if (cache_home != nullptr && cache_home[0] == '/') {
    cache = cache_home;
  } else if (home != nullptr && home[0] == '/') {
    cache = fs::path(home) / ".cache";
  }
  if (!cache.empty()) places.push_back(cache / "quenvora");
  return places;
}

// Whether the checked directory still stands at its path as it was checked.
bool StillAsChecked(const CheckedDirectory& checked) {
  struct stat st;
  return ::lstat(checked.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == checked.device &&
         st.st_ino == checked.inode && st.st_uid == checked.owner && (st.st_mode & 07777) == 0700;
}

// A DOS name's host path, and what the lookup learnt of its last entry.
struct Resolution {
  DosResult<fs::path> path;
  std::optional<struct stat> last_entry;  // lstat of the path, when the lookup made it
};

Resolution Resolve(std::string_view dos_name) {
  if (dos_name.empty()) return {{{}, DosError::kFileNotFound}, std::nullopt};
  std::string base;
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    if (AsciiLower(dos_name[0]) != 'c') return {{{}, DosError::kPathNotFound}, std::nullopt};
    DosResult<fs::path> root = DriveCRoot();
    if (!root.ok()) return {root, std::nullopt};
    base = root.value.string();
    if (!g_drive_c_subdirectory.empty()) AppendComponent(base, g_drive_c_subdirectory);
    dos_name.remove_prefix(2);
  } else if (IsSeparator(dos_name[0])) {
    base = "/";
  }
  const std::vector<std::string_view> parts = Components(dos_name);
  if (parts.empty()) return {{base.empty() ? fs::path(".") : fs::path(base), DosError::kNone}, std::nullopt};

  // The whole name as spelt: when it exists, every component was found in
  // its exact spelling and every one but the last is a directory.
  std::string parent = base;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) AppendComponent(parent, parts[i]);
  std::string exact = parent;
  AppendComponent(exact, parts.back());
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return {{fs::path(std::move(exact)), DosError::kNone}, st};
  // Only the last component missing: a directory that lists, as spelt, is
  // where the walk would have got, and the exact spelling is known to be
  // absent from it.
  std::string variant;
  if (errno == ENOENT && parts.back() != ".." &&
      detail::ListCaseVariant(AT_FDCWD, parent.empty() ? "." : parent.c_str(), parts.back(), variant)) {
    AppendComponent(parent, variant.empty() ? parts.back() : std::string_view(variant));
    return {{fs::path(std::move(parent)), DosError::kNone}, std::nullopt};
  }

  // Component by component.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string found = parts[i] == ".." ? std::string() : FindEntry(base.empty() ? "." : base, parts[i]);
    AppendComponent(base, found.empty() ? parts[i] : std::string_view(found));
    if (i + 1 < parts.size() && (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      return {{{}, DosError::kPathNotFound}, std::nullopt};
    }
  }
  return {{fs::path(std::move(base)), DosError::kNone}, std::nullopt};
}

}  // namespace

bool detail::ListCaseVariant(int dir_fd, const char* dir, std::string_view name, std::string& variant) {
  variant.clear();
  const int fd = ::openat(dir_fd, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view candidate = entry->d_name;
    if (EqualsIgnoringAsciiCase(candidate, name) && (variant.empty() || candidate < variant)) variant = candidate;
  }
  ::closedir(listing);
  return true;
}

DosResult<fs::path> DriveCRoot() {
  if (g_drive_c && StillAsChecked(*g_drive_c)) return {g_drive_c->path, DosError::kNone};
  g_drive_c.reset();
  g_drive_c_refusal.clear();
  if (!g_drive_c_override.empty()) return PrivateDirectory(g_drive_c_override, g_drive_c_refusal);
  std::string refused;
  DosError first_error = DosError::kNone;
  for (const fs::path& place : DriveCPlaces()) {
    std::string why_not;
    ::mkdir(place.parent_path().c_str(), 0700);  // the cache folder may be missing; the others exist
    DosResult<fs::path> root = PrivateDirectory(place, why_not);
    if (root.ok()) {
      if (!refused.empty()) {
        std::fprintf(stderr, "%s: working in %s, since %s\n", program_invocation_short_name, place.c_str(),
                     refused.c_str());
      }
      return root;
    }
    refused += (refused.empty() ? "" : "; ") + why_not;
    if (first_error == DosError::kNone) first_error = root.error;
  }
  g_drive_c_refusal = refused;
  return {{}, first_error};
}

const std::string& DriveCRefusal() { return g_drive_c_refusal; }

void SetDriveCRoot(const fs::path& root) {
  g_drive_c_override = root;
  g_drive_c.reset();
}

void SetDriveCSubdirectory(const std::string& name) { g_drive_c_subdirectory = name; }

DosResult<fs::path> HostPath(std::string_view dos_name) { return Resolve(dos_name).path; }

EntryKind EntryKindOf(std::string_view dos_name) {
  Resolution found = Resolve(dos_name);
  if (!found.path.ok()) return EntryKind::kMissing;
  struct stat st;
  if (!found.last_entry) {
    if (::lstat(found.path.value.c_str(), &st) != 0) return EntryKind::kMissing;
    found.last_entry = st;
  }
  if (S_ISLNK(found.last_entry->st_mode)) return EntryKind::kSymlink;
  if (S_ISDIR(found.last_entry->st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

}  // namespace qv::platform
