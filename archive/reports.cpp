// What hooks see of an extraction: the report record and its report points,
// the method name tables and the listing of an archive.
#include "archive/reports.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "archive/names.h"
#include "archive/zip/method_names.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

// Totals and 32-bit sizes of the archive go into the record's signed 32-bit
// fields; totals beyond that show as its largest value.
std::int32_t ToRecordSize(std::int64_t value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Space saved in percent: 100 - round(packed / size * 100); 0 for an empty
// member. A member that grew saves nothing: 0, not a negative byte.
std::uint8_t Ratio(std::int64_t size, std::int64_t packed_size) {
  if (size <= 0) return 0;
  const long saved = 100 - std::lround(static_cast<double>(packed_size) / static_cast<double>(size) * 100.0);
  return static_cast<std::uint8_t>(std::clamp(saved, 0L, 100L));
}

void SetName(ExtractReport& record, std::string_view name) {
  const std::size_t kept = std::min<std::size_t>(name.size(), kNameCapacity);
  std::memcpy(record.name, name.data(), kept);
  record.name[kept] = '\0';
}

void FillFromEntry(ExtractReport& record, const DirectoryCursor& entry, std::string_view name) {
  record = {};
  SetName(record, name);
  record.date_time = static_cast<std::int32_t>(entry.date_time);
  record.size = ToRecordSize(entry.size);
  record.packed_size = ToRecordSize(entry.packed_size);
  record.method = entry.method;
  record.attributes = entry.attributes;
  record.ratio = Ratio(entry.size, entry.packed_size);
  record.is_directory = name.ends_with('\\');
}

// The record of the closing report (and of the listing's last one).
void FillClosing(ExtractReport& record, std::string_view archive_copy, std::int64_t size_total,
                 std::int64_t packed_total) {
  record = {};
  SetName(record, archive_copy);
  record.date_time = -1;
  record.attributes = -1;
  record.method = 0;
  record.size = ToRecordSize(size_total);
  record.packed_size = ToRecordSize(packed_total);
  record.ratio = Ratio(size_total, packed_total);
  record.status = kReportClosing;
}

}  // namespace

// The listing words of methods 0 to 8; 9 is kMethodSkipped.
const char* const MethodNames[10] = {zip::MethodWordText(0), zip::MethodWordText(1), zip::MethodWordText(2),
                                     zip::MethodWordText(3), zip::MethodWordText(4), zip::MethodWordText(5),
                                     zip::MethodWordText(6), zip::MethodWordText(7), zip::MethodWordText(8),
                                     "skipped"};
const char* const ActionNames[10] = {"copying",      "unshrinking",  "unreducing 1", "unreducing 2",
                                     "unreducing 3", "unreducing 4", "exploding",    "un-tokenizing",
                                     "inflating",    "skipping"};

void CallReports::Report(std::int32_t code) {
  if (options_.report) options_.report(options_.context, code, record_);
}

void CallReports::Progress(void* context, std::int64_t bytes_written) {
  CallReports& self = *static_cast<CallReports*>(context);
  self.record_.status = kReportProgress;
  self.Report(static_cast<std::int32_t>(bytes_written));
}

void CallReports::Opening(std::string_view archive_copy) {
  record_ = {};
  SetName(record_, archive_copy);
  const std::string name(archive_copy);
  std::int64_t packed_total = 0;
  const std::int64_t size_total = ArchiveTotals(name.c_str(), packed_total);
  record_.size = ToRecordSize(size_total);
  record_.packed_size = ToRecordSize(packed_total);
  record_.ratio = Ratio(size_total, packed_total);
  record_.status = kReportOpening;
  Report(kReportOpening);
}

void CallReports::MemberStart(const DirectoryCursor& entry, std::string_view output_path, bool is_directory) {
  FillFromEntry(record_, entry, output_path);
  record_.is_directory = is_directory;
  record_.status = kReportMemberStart;
  if (!(is_directory && options_.flat)) Report(kReportMemberStart);
}

bool CallReports::MayReplace() { return !options_.overwrite || options_.overwrite(options_.context, record_); }

void CallReports::Skipped() {
  record_.status = kReportProgress;
  record_.method = kMethodSkipped;
  Report(record_.size);
}

void CallReports::MemberEnd() {
  record_.status = kReportMemberEnd;
  if (!(record_.is_directory && options_.flat)) Report(kReportMemberEnd);
}

void CallReports::MemberFailed(ArchiveResult rc) {
  if (rc == kCannotRead || rc == kMalformed) {
    record_.status = kReportAbandoned;
    Report(kReportAbandoned);
  } else {
    record_.status = kReportMemberFailed;
    Report(rc);
  }
}

void CallReports::Closing(std::string_view archive_copy, std::int64_t size_total, std::int64_t packed_total) {
  FillClosing(record_, archive_copy, size_total, packed_total);
  Report(kReportClosing);
}

ArchiveResult ListWithOptions(const char* archive_name, const char* member_spec, const ReaderOptions& options) {
  if (!archive_name || !*archive_name || !options.report) return kEmptyArgument;
  if (!LooksLikeArchive(archive_name)) return kNotAnArchive;
  const std::string_view spec = member_spec ? member_spec : "";
  ExtractReport record;
  std::int64_t size_total = 0;
  std::int64_t packed_total = 0;
  ArchiveResult count = 0;
  DirectoryCursor cursor;
  for (ArchiveResult rc = OpenDirectory(archive_name, cursor); rc == kOk; rc = NextDirectoryEntry(cursor)) {
    if (!NameMatchesSpec(spec, cursor.name)) continue;
    FillFromEntry(record, cursor, cursor.name);
    size_total += cursor.size;
    packed_total += cursor.packed_size;
    options.report(options.context, 0, record);
    if (count < std::numeric_limits<ArchiveResult>::max()) ++count;
  }
  CloseDirectory(cursor);
  FillClosing(record, archive_name, size_total, packed_total);
  options.report(options.context, count, record);
  return count;
}

}  // namespace qv::archive
