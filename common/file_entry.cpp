// Handing a file entry's member over to the user.
#include "common/file_entry.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace qv::common {
namespace {

constexpr std::size_t kCopyBlockBytes = 65536;

void SayNotWritten(std::string_view name, int host_errno) {
  SayFileEntryNotWritten(name, std::strerror(host_errno != 0 ? host_errno : EIO));
}

// Copies the open `source` into `target`; the first failure, if any.
platform::BeneathError Copy(platform::File& source, platform::UserFile& target) {
  std::vector<std::uint8_t> block(kCopyBlockBytes);
  for (;;) {
    const platform::DosResult<std::size_t> read = source.Read(block);
    if (!read.ok()) return {read.error, errno};
    if (read.value == 0) return {};
    if (const platform::BeneathError written = target.Write(std::span(block).first(read.value)); !written.ok())
      return written;
  }
}

}  // namespace

void HandOver(std::string_view stored_name, platform::WrittenFiles& handed) {
  const std::size_t cut = stored_name.find_last_of("\\/");
  const std::string_view folder_part = cut == std::string_view::npos ? std::string_view() : stored_name.substr(0, cut);
  const std::string_view last = cut == std::string_view::npos ? stored_name : stored_name.substr(cut + 1);

  platform::BeneathFolder here;
  if (const platform::BeneathError opened = platform::BeneathFolder::Open(".", false, here); !opened.ok()) {
    SayNotWritten(stored_name, opened.host_errno);
    return;
  }
  // Its folders as the reader finds names: an existing one in any case.
  std::string relative;
  if (!folder_part.empty()) {
    const platform::DosResult<std::filesystem::path> folder = platform::HostPath(".\\" + std::string(folder_part));
    if (!folder.ok()) {
      SayNotWritten(stored_name, ENOTDIR);
      return;
    }
    relative = folder.value.generic_string();
    if (const platform::BeneathError made = here.MakeFolders(relative); !made.ok()) {
      SayNotWritten(stored_name, made.host_errno);
      return;
    }
    relative += '/';
  }
  if (last.empty()) return;  // a folder member: made above
  relative += last;

  platform::DosResult<platform::File> source = platform::File::OpenRead(kFileEntryFolder + std::string(stored_name));
  if (!source.ok()) {
    SayNotWritten(stored_name, errno);
    return;
  }
  platform::UserFile target;
  platform::BeneathError failed = platform::UserFile::Begin(here, relative, target);
  if (failed.ok()) failed = Copy(source.value, target);
  platform::UserFile::Placement placed;
  if (failed.ok()) {
    failed = target.PlaceUnderFreeName([&](unsigned n) { return platform::NumberedName(relative, n); },
                                       kFileEntryNames, &handed, placed);
  }
  if (!failed.ok()) {
    SayNotWritten(stored_name, failed.host_errno);
  } else if (placed.candidate != 0) {
    platform::WriteErrorLine("a file named " + platform::Cp437ToUtf8(relative) +
                             " is there already; the file entry is written as " + platform::Cp437ToUtf8(placed.name));
  }
}

void SayFileEntryNotWritten(std::string_view stored_name, std::string_view cause) {
  platform::WriteErrorLine("cannot write the file entry " + platform::Cp437ToUtf8(stored_name) + ": " +
                           std::string(cause));
}

void ClearFileEntryFolder() {
  const platform::DosResult<std::filesystem::path> folder = platform::HostPath(kFileEntryFolder);
  std::error_code ec;
  // Best effort: what stays goes with the run's directory.
  if (folder.ok()) std::filesystem::remove_all(folder.value, ec);
}

}  // namespace qv::common
