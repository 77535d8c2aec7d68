// Detection of plain and scrambled archives, and the temporary files on
// drive C: (in a directory of this run inside the user's private drive C:,
// see platform/run_directory.h).
#include "qvtool/shared/archive_input.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/data_file.h"
#include "platform/files.h"
#include "platform/run_directory.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

constexpr std::array<std::uint8_t, 4> kLocalHeaderStart = {'P', 'K', 3, 4};
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 20;

// Enters this run's own directory on drive C: (platform/run_directory.h)
// at the first temporary file; it is left, and removed with whatever is no
// longer in it, when the program ends; a killed run's is removed by the
// next start of any of our programs.
void EnterRunDirectoryOnce() {
  static const platform::RunDirectory run_directory = [] {
    platform::DosResult<platform::RunDirectory> entered = platform::RunDirectory::Enter();
    if (!entered.ok()) throw ToolError("cannot use drive C: for a temporary file: " + platform::DosErrorText(entered.error));
    return std::move(entered.value);
  }();
}

// A fresh name for a temporary file of this process on drive C:, in the
// run's own directory.
std::string TemporaryName() {
  EnterRunDirectoryOnce();
  static unsigned counter = 0;
  return "c:\\qvtool-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".zip";
}

std::filesystem::path DriveCPath(const std::string& dos_name) {
  auto host = platform::HostPath(dos_name);
  if (!host.ok()) throw ToolError("cannot use drive C: for a temporary file: " + platform::DosErrorText(host.error));
  return host.value;
}

// The reader refuses a name without '.', with ".exe", longer than it keeps;
// '\' would split it into DOS components.
bool ReaderTakesName(const std::string& name, std::size_t name_capacity) {
  return name.size() <= name_capacity && name.find('.') != std::string::npos &&
         name.find(".exe") == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

ArchiveInput::ArchiveInput(const std::string& user_path, ArchiveUse use) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(user_path, ec).lexically_normal().string();
  if (ec) throw ToolError("cannot find " + user_path);
  if (std::filesystem::is_directory(absolute, ec)) throw ToolError(user_path + " is a folder, not an archive");
  auto opened = platform::File::OpenRead(absolute);
  if (!opened.ok()) throw ToolError("cannot open " + user_path + ": " + platform::DosErrorText(opened.error));
  platform::File source = std::move(opened.value);

  std::vector<std::uint8_t> block(kCopyBlockBytes);
  auto got = source.Read(block);
  if (!got.ok()) throw ToolError("cannot read " + user_path + ": " + platform::DosErrorText(got.error));
  const std::span<const std::uint8_t> start(block.data(), std::min<std::size_t>(got.value, 4));

  const bool plain_zip = std::equal(start.begin(), start.end(), kLocalHeaderStart.begin(), kLocalHeaderStart.end());
  key_ = common::KeyFromArchiveStart(start).value_or(common::kScrambleKey);
  const bool starts_like_archive =
      start.size() == 4 && std::equal(start.begin(), start.end(), kLocalHeaderStart.begin(),
                                      [&](std::uint8_t b, std::uint8_t want) { return (b ^ key_) == want; });
  if (!use.reader && (plain_zip || !starts_like_archive)) {
    // Anything but a data file is read as a ZIP archive where it is; the
    // model says whether it is one.
    key_ = 0;
    host_path_ = absolute;
    return;
  }
  if (plain_zip) {
    if (ReaderTakesName(absolute, use.name_capacity)) {
      reader_name_ = absolute;
      return;
    }
    const std::string alias = TemporaryName();
    std::filesystem::create_symlink(absolute, DriveCPath(alias), ec);
    if (ec) throw ToolError("cannot make a temporary alias of " + user_path + ": " + ec.message());
    temporary_.dos_name = alias;
    reader_name_ = alias;
    return;
  }

  if (!starts_like_archive) throw ToolError(user_path + " is neither a ZIP archive nor a scrambled data file");

  scrambled_ = true;
  const std::string copy = TemporaryName();
  auto created = platform::File::Create(copy, platform::CreateMode::kNoSymlinks);
  if (!created.ok()) throw ToolError("cannot create a temporary file on drive C: " + platform::DosErrorText(created.error));
  temporary_.dos_name = copy;
  reader_name_ = copy;
  platform::File plain = std::move(created.value);
  while (got.value > 0) {
    std::span<std::uint8_t> data(block.data(), got.value);
    common::XorBuffer(data, key_);
    auto put = plain.Write(data);
    if (!put.ok() || put.value != data.size()) throw ToolError("cannot write the descrambled copy: disk full?");
    got = source.Read(block);
    if (!got.ok()) throw ToolError("cannot read " + user_path + ": " + platform::DosErrorText(got.error));
  }
  if (plain.Close() != platform::DosError::kNone) throw ToolError("cannot write the descrambled copy");
  host_path_ = DriveCPath(copy).string();
}

ArchiveInput::Temporary::~Temporary() {
  // Best effort in a destructor; a temporary left over goes with the run directory.
  if (!dos_name.empty()) (void)platform::EraseFile(dos_name);
}

}  // namespace qv::tools
