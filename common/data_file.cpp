// quenvora.dat to the DataArchive c:\quenvora.tmp, and DeleteFile.
//
// The copy goes in passes of 65520 bytes through one buffer; each pass XORs
// the whole buffer (also the stale bytes past a short read) and writes what
// was read. The pass that reads less than a full block is the last one, so a
// file of an exact multiple of 65520 bytes ends with a pass of 0 bytes.
#include "common/data_file.h"

#include <string>
#include <vector>

#include "common/program_file.h"

namespace qv::common {
namespace {

using platform::File;

// Writes `data`; any error or fewer bytes stored is error 101. This holds
// for full blocks too, which the original steps leave untested. A write
// that stores fewer bytes than given has met a full disk (or quota).
void WriteAll(File& file, std::span<const std::uint8_t> data, SourceLocation where = SourceLocation::current()) {
  platform::DosResult<std::size_t> put = file.Write(data);
  if (put.ok() && put.value == data.size()) return;
  const std::string folder = platform::DriveCRoot().value.string();
  platform::RuntimeStop(platform::kErrorShortWrite,
                        put.ok() ? "no room for the working copy of the issue in " + folder + ": the disk is full"
                                 : "cannot write the working copy of the issue in " + folder + ": " +
                                       platform::DosErrorText(put.error),
                        where);
}

// quenvora.dat in the current directory, or the stop saying that no issue
// is there.
File OpenDataFileOrStop(SourceLocation where = SourceLocation::current()) {
  platform::DosResult<File> opened = File::OpenRead(kDataFileName);
  if (opened.ok()) return std::move(opened.value);
  const std::string here = platform::CurrentDirectory().value;
  platform::RuntimeStop(platform::Code(opened.error),
                        opened.error == platform::DosError::kFileNotFound
                            ? "no issue here: " + std::string(kDataFileName) + " is not in " + here
                            : "cannot read the issue " + std::string(kDataFileName) + " in " + here + ": " +
                                  platform::DosErrorText(opened.error),
                        where);
}

}  // namespace

void DescrambleDataFile() {
  // The destination first: when quenvora.dat is missing, an empty
  // c:\quenvora.tmp stays behind. It is never written through a symlink.
  File destination = CreateOrStop(kDataArchiveName, platform::CreateMode::kNoSymlinks);
  File source = OpenDataFileOrStop();

  std::vector<std::uint8_t> buffer(kDescrambleBlockBytes);
  std::uint8_t key = kScrambleKey;
  bool first_pass = true;
  for (;;) {
    const std::size_t got = ReadOrStop(source, buffer);
    if (first_pass) {
      key = KeyFromArchiveStart(std::span(buffer.data(), got)).value_or(kScrambleKey);
      first_pass = false;
    }
    XorBuffer(buffer, key);
    if (got == kDescrambleBlockBytes) {
      WriteAll(destination, buffer);
      continue;
    }
    WriteAll(destination, std::span(buffer.data(), got));
    CloseOrStop(source);
    CloseOrStop(destination);
    return;
  }
}

void DeleteFile(std::string_view dos_name) { StopOnError(platform::EraseFile(dos_name)); }

}  // namespace qv::common
