// The programs' own files: every open, create, read, write, close and size
// is tested as soon as it returns, and a failure is the run-time error stop
// with the DOS error code (100 for a short read, 101 for a short write).
// `where`, the caller, becomes the location of the report.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/files.h"
#include "platform/run_directory.h"
#include "platform/runtime_error.h"

namespace qv::common {

using platform::SourceLocation;

// The stop with the DOS code of `error`; nothing for kNone.
void StopOnError(platform::DosError error, SourceLocation where = SourceLocation::current());

platform::File OpenReadOrStop(std::string_view dos_name, SourceLocation where = SourceLocation::current());
platform::File CreateOrStop(std::string_view dos_name,
                            platform::CreateMode mode = platform::CreateMode::kFollowSymlinks,
                            SourceLocation where = SourceLocation::current());
std::int64_t SizeOrStop(const platform::File& file, SourceLocation where = SourceLocation::current());
// The count actually read, which may be short; a host read error stops.
std::size_t ReadOrStop(platform::File& file, std::span<std::uint8_t> buffer,
                       SourceLocation where = SourceLocation::current());
// Exactly buffer.size() bytes, or the stop with 100.
void ReadAllOrStop(platform::File& file, std::span<std::uint8_t> buffer,
                   SourceLocation where = SourceLocation::current());
// Stops with the DOS code of a host write error, with 101 when fewer bytes
// are stored than given.
void WriteAllOrStop(platform::File& file, std::span<const std::uint8_t> data,
                    SourceLocation where = SourceLocation::current());
void CloseOrStop(platform::File& file, SourceLocation where = SourceLocation::current());

// Enters this run's working directory (platform/run_directory.h); a
// failure is the stop with its DOS code, as a failed create on drive C: is,
// and its cause in words.
platform::RunDirectory EnterRunDirectoryOrStop(SourceLocation where = SourceLocation::current());

// Whether a file of that name can be opened (a test without the stop).
bool FilePresent(std::string_view dos_name);

}  // namespace qv::common
