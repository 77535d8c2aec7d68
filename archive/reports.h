// The report points of one extraction call: the record the hooks see and
// the options whose hooks it goes to. Each call has its own, so calls with
// options of their own never see each other's reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/archive.h"
#include "archive/directory.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

class CallReports {
 public:
  // An empty report hook of `options` reports nothing; an empty overwrite
  // query lets every existing file be replaced.
  explicit CallReports(const ReaderOptions& options) : options_(options) {}
  CallReports(const CallReports&) = delete;
  CallReports& operator=(const CallReports&) = delete;

  // The opening (-1004) with the archive's totals.
  void Opening(std::string_view archive_copy);
  // A matching member is about to be extracted (-1000); not reported for a
  // directory entry under flat extraction, nor is its end.
  void MemberStart(const DirectoryCursor& entry, std::string_view output_path, bool is_directory);
  // The overwrite query's answer for the member just started.
  bool MayReplace();
  void Skipped();    // -1001 with Method 9 and the member's Size as code
  void MemberEnd();  // -1002
  // -1003 with `rc` as code for -1, -2, -6, -7; -100 for -3 and -4.
  void MemberFailed(ArchiveResult rc);
  // The closing (-1005) with the totals of the matching members.
  void Closing(std::string_view archive_copy, std::int64_t size_total, std::int64_t packed_total);

  // The progress report (-1001) after every written block, in the shape of
  // MemberIo's progress hook (`context` is the CallReports).
  static void Progress(void* context, std::int64_t bytes_written);

 private:
  void Report(std::int32_t code);

  const ReaderOptions& options_;
  ExtractReport record_;
};

}  // namespace qv::archive
