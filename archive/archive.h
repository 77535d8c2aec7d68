// The ZIP archive reader: the operations the programs call, the central
// directory walk and the reports and hooks for tools.
//
// Built twice from the same sources: NameCapacity (the longest member name
// or path text kept) is 259 in the graphical reader and 79 in the text
// reader, and ArchiveResult is 32-bit or 16-bit accordingly (the values are
// the same); each build's names are its own (archive/build.h). Texts at
// this interface are zero-terminated code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/build.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

inline constexpr int kNameCapacity = QV_NAME_CAPACITY;

#if QV_NAME_CAPACITY < 256
using ArchiveResult = std::int16_t;
using AttributeValue = std::int16_t;
#else
using ArchiveResult = std::int32_t;
using AttributeValue = std::int32_t;
#endif

// Result codes; n >= 0 is a count of members processed.
inline constexpr ArchiveResult kOk = 0;
inline constexpr ArchiveResult kCrcMismatch = -1;
inline constexpr ArchiveResult kCannotWrite = -2;
inline constexpr ArchiveResult kCannotRead = -3;
inline constexpr ArchiveResult kMalformed = -4;
inline constexpr ArchiveResult kUnsupportedMethod = -6;
inline constexpr ArchiveResult kEncrypted = -7;
inline constexpr ArchiveResult kEndRecordTooEarly = -9;
inline constexpr ArchiveResult kNoMoreEntries = -10;
inline constexpr ArchiveResult kNoDirectory = -11;
inline constexpr ArchiveResult kNotAnArchive = -12;
inline constexpr ArchiveResult kAbandoned = -100;
inline constexpr ArchiveResult kEmptyArgument = -500;

// ---- the central directory walk ----

struct DirectoryCursor;  // defined in archive/directory.h

[[nodiscard]] bool LooksLikeArchive(const char* archive_name);

// The sums of the uncompressed (result) and compressed (packed_total) sizes
// of all members; the file's size when it is no ZIP archive, 0 when it
// cannot be opened.
std::int64_t ArchiveTotals(const char* archive_name, std::int64_t& packed_total);

// ---- extraction ----

// Empties the installed hooks and turns both flags off.
void ResetArchiveReader();
// Extracts every member matching `member_spec` into `target_dir`, with the
// installed hooks and flags. The readers ignore the result on purpose (they
// open the extracted file and deal with its absence) and say so where they
// call it.
[[nodiscard]] ArchiveResult ExtractFromArchive(const char* archive_name, const char* target_dir,
                                               const char* member_spec);
// A zero-terminated copy of a length-prefixed name (one zero byte appended).
std::string ToZeroTerminated(std::string_view text);
std::uint32_t SupportedMethodSet();  // 323: stored, shrunk, imploded, deflated

// ---- reports and hooks ----

struct ExtractReport {
  char name[kNameCapacity + 1] = {};
  std::int32_t date_time = 0;
  std::int32_t size = 0;
  std::int32_t packed_size = 0;
  AttributeValue attributes = 0;
  std::uint16_t method = 0;
  std::uint8_t ratio = 0;
  std::int32_t status = 0;
  bool is_directory = false;
};

// Report statuses.
inline constexpr std::int32_t kReportOpening = -1004;
inline constexpr std::int32_t kReportMemberStart = -1000;
inline constexpr std::int32_t kReportProgress = -1001;  // also a skipped member
inline constexpr std::int32_t kReportMemberEnd = -1002;
inline constexpr std::int32_t kReportMemberFailed = -1003;
inline constexpr std::int32_t kReportAbandoned = -100;
inline constexpr std::int32_t kReportClosing = -1005;
inline constexpr std::uint16_t kMethodSkipped = 9;

extern const char* const MethodNames[10];
extern const char* const ActionNames[10];

// ---- one call's options ----

// The hooks of one call, each handed the call's context.
using ReportCallback = void (*)(void* context, std::int32_t code, ExtractReport& report);
using OverwriteCallback = bool (*)(void* context, ExtractReport& report);

struct ReaderOptions {
  ReportCallback report = nullptr;        // empty: nothing is reported
  OverwriteCallback overwrite = nullptr;  // empty: every existing file is replaced
  void* context = nullptr;                // handed to both hooks
  bool flat = false;                      // every member straight into the target directory
  // After a member fails with -1, -2, -6 or -7 the walk ends and the count
  // so far is returned; with this on (tools), it goes on with the later
  // members instead.
  bool continue_after_failure = false;
};

// ExtractFromArchive and ListArchive with the options of this call alone:
// nothing is installed before or emptied after, so calls with options of
// their own, one after another or at once on several threads (each with its
// own target), never see each other's reports. The listing gives -500
// without a report hook and uses none of the other options.
[[nodiscard]] ArchiveResult ExtractWithOptions(const char* archive_name, const char* target_dir,
                                               const char* member_spec, const ReaderOptions& options);
[[nodiscard]] ArchiveResult ListWithOptions(const char* archive_name, const char* member_spec,
                                            const ReaderOptions& options);

// ---- the installed hooks ----
//
// The entry points below run ExtractWithOptions and ListWithOptions with the
// reader's one default options value: the hooks installed here and the two
// flags. The hooks serve one extraction call: a call that gets past the
// archive test (any result but -500 and -12) empties them when it ends.

using ReportHandler = void (*)(std::int32_t code, ExtractReport& report);
using OverwriteQuery = bool (*)(ExtractReport& report);

ReportHandler InstallReportHandler(ReportHandler handler);
OverwriteQuery InstallOverwriteQuery(OverwriteQuery query);
bool SetFlatExtraction(bool flat);
// The default of ReaderOptions::continue_after_failure; off after
// ResetArchiveReader; returns the previous flag.
bool SetContinueAfterFailure(bool go_on);

// With the given hooks in place of the installed ones (an empty one: the
// default), and the installed flags.
[[nodiscard]] ArchiveResult ExtractFromArchiveWith(const char* archive_name, const char* target_dir,
                                                   const char* member_spec, ReportHandler report_handler,
                                                   OverwriteQuery overwrite_query);
[[nodiscard]] ArchiveResult ListArchive(const char* archive_name, const char* member_spec,
                                        ReportHandler report_handler);

}  // namespace qv::archive
