// The mode is the high 16 bits of the external attributes under host 3
// (Unix), as Info-ZIP zip, bsdtar and Python's zipfile store it.
#include "qvtool/extract/unix_attributes.h"

#include "qvtool/extract/host_names.h"

namespace qv::host_zip {
namespace {

constexpr std::uint8_t kUnixHost = 3;
constexpr unsigned kTypeMask = 0170000, kSymlinkType = 0120000;
constexpr unsigned kPermissionBits = 0777;  // no setuid, setgid or sticky bit

// The mode a Unix-host member stores, or 0 for none.
unsigned UnixMode(const Member& m) { return m.host_system == kUnixHost ? m.external_attributes >> 16 : 0; }

}  // namespace

bool IsUnixSymlink(const Member& m) { return (UnixMode(m) & kTypeMask) == kSymlinkType; }

std::optional<unsigned> StoredPermissions(const Member& m, unsigned umask) {
  const unsigned mode = UnixMode(m);
  if (mode == 0) return std::nullopt;
  return mode & kPermissionBits & ~umask;
}

std::string SymlinkRefusal(std::string_view link_path, std::string_view target) {
  const std::string shown = "(" + ShownText(target) + ")";
  if (target.empty()) return "it is a symlink with an empty target";
  if (target.find('\0') != std::string_view::npos) return "it is a symlink whose target holds a NUL byte";
  if (target.front() == '/') return "it is a symlink to an absolute path " + shown + ", which qvtool does not make";
  // Folders above the link inside the target folder.
  long depth = 0;
  for (const char c : link_path)
    if (c == '/') ++depth;
  bool named = false;  // a name came before: no ".." any more
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view part = target.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      named = true;
      continue;
    }
    if (named) return "it is a symlink whose target " + shown + " climbs back after a name (which may be another link)";
    if (--depth < 0) return "it is a symlink whose target " + shown + " leaves the target folder";
  }
  return {};
}

}  // namespace qv::host_zip
