// The programs' file operations with the run-time error stop.
#include "common/program_file.h"

namespace qv::common {

void StopOnError(platform::DosError error, SourceLocation where) {
  if (error != platform::DosError::kNone) platform::RuntimeStop(platform::Code(error), where);
}

platform::File OpenReadOrStop(std::string_view dos_name, SourceLocation where) {
  auto opened = platform::File::OpenRead(dos_name);
  StopOnError(opened.error, where);
  return std::move(opened.value);
}

platform::File CreateOrStop(std::string_view dos_name, platform::CreateMode mode, SourceLocation where) {
  auto created = platform::File::Create(dos_name, mode);
  StopOnError(created.error, where);
  return std::move(created.value);
}

std::int64_t SizeOrStop(const platform::File& file, SourceLocation where) {
  auto size = file.Size();
  StopOnError(size.error, where);
  return size.value;
}

std::size_t ReadOrStop(platform::File& file, std::span<std::uint8_t> buffer, SourceLocation where) {
  auto read = file.Read(buffer);
  StopOnError(read.error, where);
  return read.value;
}

void ReadAllOrStop(platform::File& file, std::span<std::uint8_t> buffer, SourceLocation where) {
  if (ReadOrStop(file, buffer, where) != buffer.size()) platform::RuntimeStop(platform::kErrorShortRead, where);
}

void WriteAllOrStop(platform::File& file, std::span<const std::uint8_t> data, SourceLocation where) {
  auto written = file.Write(data);
  StopOnError(written.error, where);
  if (written.value != data.size()) platform::RuntimeStop(platform::kErrorShortWrite, where);
}

void CloseOrStop(platform::File& file, SourceLocation where) { StopOnError(file.Close(), where); }

platform::RunDirectory EnterRunDirectoryOrStop(SourceLocation where) {
  std::string why_not;
  auto entered = platform::RunDirectory::Enter(&why_not);
  if (!entered.ok()) platform::RuntimeStop(platform::Code(entered.error), "no working folder: " + why_not, where);
  return std::move(entered.value);
}

bool FilePresent(std::string_view dos_name) { return platform::File::OpenRead(dos_name).ok(); }

}  // namespace qv::common
