// qvtool extract --reader=kernel|qvtext: every matching member into a
// folder exactly as a reader extracts it, through the reader's
// ExtractWithOptions and its report hook (its name capacity, its names,
// its methods and result codes), for authors checking an issue.
//
// The reader is asked to go on after a member that fails with -1, -2, -6 or
// -7; after -3 or -4 it abandons the walk (-100), and the members it did not
// reach are then extracted by further calls, one name at a time. To tell the
// members apart in the reports, the matching members are listed first
// (ListArchive) and every "member starts" report is paired with the first
// listed member of that output path not yet done. In a call by name a
// member that was done before (a second member of the same name, or one a
// name with wildcards reaches) is left alone: its reports are not shown and
// an existing file of it is not replaced.
//
// The extraction runs with the target folder as the current directory and
// ".\" as the reader's target, so that the reader's output paths stay short
// whatever the folder's own path.
//
// Compiled once for each build of the archive reader: QV_ARCHIVE_BUILD
// (archive/build.h) names this one's namespace, cap259 or cap79.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "archive/archive.h"
#include "archive/directory.h"
#include "archive/names.h"
#include "platform/cp437.h"
#include "qvtool/shared/archive_input.h"
#include "qvtool/shared/reader_directory.h"
#include "qvtool/commands/reader_extract.h"
#include "qvtool/commands/list_format.h"
#include "qvtool/commands/progress_line.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"
#include "qvtool/shared/working_directory.h"

namespace qv::tools::QV_ARCHIVE_BUILD {

namespace {

constexpr char kTargetDir[] = ".\\";
// Members at least this long get a progress bar on a terminal.
constexpr std::int64_t kProgressBarBytes = std::int64_t{1} << 20;

struct ListedMember {
  std::string name;         // as the reader keeps it, '\' between folders
  std::string output_path;  // as the reader reports it: ".\" + name (or its last part when flat)
  bool done = false;
};

struct Session {
  bool quiet = false;
  bool never_overwrite = false;
  bool flat = false;
  bool terminal = false;
  std::vector<ListedMember> members;
  // The indices in `members` of each output path, in listing order.
  std::unordered_map<std::string, std::vector<std::size_t>> members_by_output_path;
  std::optional<std::size_t> current;  // the listed member being reported
  bool skipping = false;               // the current member is being skipped
  long extracted = 0;
  long skipped = 0;
  long failed = 0;
  ProgressLine progress{stdout};
};

std::string ShownName(std::string_view output_path) {
  std::string_view stored = output_path;
  if (stored.starts_with(kTargetDir)) stored.remove_prefix(2);
  return platform::Cp437ToUtf8(StoredNameText(stored));
}

std::string ActionWord(const archive::ExtractReport& report) {
  if (report.is_directory) return "creating";
  if (report.method < 10) return archive::ActionNames[report.method];
  return "extracting";
}

void Fail(Session& s, const archive::ExtractReport& report, std::int32_t code) {
  if (s.progress.active()) s.progress.Finish(MemberText(ActionWord(report), ShownName(report.name)));
  std::fflush(stdout);
  std::fprintf(stderr, "qvtool: %s: %s\n", ShownName(report.name).c_str(), ResultWords(code, report.method).c_str());
  ++s.failed;
}

void OnReport(void* context, std::int32_t code, archive::ExtractReport& report) {
  Session& s = *static_cast<Session*>(context);
  switch (report.status) {
    case archive::kReportMemberStart: {
      s.current.reset();
      s.skipping = false;
      if (const auto listed = s.members_by_output_path.find(report.name); listed != s.members_by_output_path.end()) {
        for (const std::size_t i : listed->second) {
          if (!s.members[i].done) {
            s.current = i;
            break;
          }
        }
      }
      if (s.current && !s.quiet && s.terminal && report.size >= kProgressBarBytes) {
        s.progress.Start(MemberText(ActionWord(report), ShownName(report.name)), report.size);
      }
      return;
    }
    case archive::kReportProgress:
      if (!s.current) return;
      if (report.method == archive::kMethodSkipped) {
        s.skipping = true;
      } else {
        s.progress.Advance(code);
      }
      return;
    case archive::kReportMemberEnd:
      if (!s.current) return;
      s.members[*s.current].done = true;
      if (s.skipping) {
        ++s.skipped;
        if (!s.quiet) s.progress.Finish(MemberText("skipping", ShownName(report.name) + " (exists)"));
      } else {
        ++s.extracted;
        if (!s.quiet) s.progress.Finish(MemberText(ActionWord(report), ShownName(report.name)));
      }
      return;
    case archive::kReportMemberFailed:
    case archive::kReportAbandoned:
      if (!s.current) return;
      s.members[*s.current].done = true;
      Fail(s, report, report.status == archive::kReportAbandoned ? archive::kAbandoned : code);
      return;
    default:
      return;  // opening and closing
  }
}

bool OnOverwrite(void* context, archive::ExtractReport&) {
  const Session& s = *static_cast<const Session*>(context);
  return s.current.has_value() && !s.never_overwrite;
}

void OnListed(void* context, std::int32_t, archive::ExtractReport& report) {
  if (report.status == archive::kReportClosing) return;
  Session& s = *static_cast<Session*>(context);
  ListedMember m;
  m.name = report.name;
  m.output_path = std::string(kTargetDir) + std::string(s.flat ? archive::NamePartOfPath(m.name) : m.name);
  s.members_by_output_path[m.output_path].push_back(s.members.size());
  s.members.push_back(std::move(m));
}

// Why a listed member was not reached by a call of its own name: the
// reader keeps no longer name (so the name asked for is another), or an
// earlier member of that name stops the walk before it.
std::string NotReachedReason(const Session& s, std::size_t index) {
  const ListedMember& m = s.members[index];
  if (m.name.size() >= static_cast<std::size_t>(archive::kNameCapacity))
    return "its name is longer than the reader keeps (" + std::to_string(archive::kNameCapacity) + " characters)";
  for (std::size_t i = 0; i < index; ++i)
    if (s.members[i].name == m.name) return "an earlier member of that name stops the walk";
  return "the reader's walk does not reach it";
}

}  // namespace

int RunReaderExtract(const ReaderExtractRequest& request) {
  const std::string& archive_path = request.archive;
  const std::string& dir = request.dir;
  const std::string pattern = ReaderPattern(request.pattern);

  Session session;
  session.flat = request.flat;
  session.never_overwrite = request.never_overwrite;
  session.quiet = request.quiet;
  session.terminal = ::isatty(STDOUT_FILENO) == 1;

  ArchiveInput input(archive_path, ArchiveUse::Reader(archive::kNameCapacity));
  archive::ReaderOptions listing;
  listing.report = &OnListed;
  listing.context = &session;
  const archive::ArchiveResult listed = archive::ListWithOptions(input.reader_name().c_str(), pattern.c_str(), listing);
  if (listed < 0) throw ToolError(archive_path + ": " + ResultWords(listed));
  if (session.members.empty()) RequireDirectory(input, archive_path);
  if (session.flat) {
    // Flat extraction makes nothing of a stored folder and reports nothing.
    for (ListedMember& m : session.members) m.done = m.name.ends_with('\\');
  }

  {
    WorkingDirectory in_target(dir);
    archive::ReaderOptions extraction;
    extraction.report = &OnReport;
    extraction.overwrite = &OnOverwrite;
    extraction.context = &session;
    extraction.flat = session.flat;
    extraction.continue_after_failure = true;
    const archive::ArchiveResult rc =
        archive::ExtractWithOptions(input.reader_name().c_str(), kTargetDir, pattern.c_str(), extraction);
    if (rc == archive::kNotAnArchive || rc == archive::kEmptyArgument) throw ToolError(archive_path + ": " + ResultWords(rc));
    for (std::size_t i = 0; i < session.members.size(); ++i) {
      ListedMember& m = session.members[i];
      if (m.done) continue;
      // Its outcome comes through the reports; a member they did not reach
      // is told below.
      (void)archive::ExtractWithOptions(input.reader_name().c_str(), kTargetDir, m.name.c_str(), extraction);
      if (!m.done) {
        m.done = true;
        std::fflush(stdout);
        std::fprintf(stderr, "qvtool: %s: not reached: %s\n", ShownName(m.output_path).c_str(),
                     NotReachedReason(session, i).c_str());
        ++session.failed;
      }
    }
  }

  const long total = static_cast<long>(session.members.size());
  if (session.failed > 0) {
    std::fprintf(stderr, "qvtool: %ld of %ld member%s failed\n", session.failed, total, total == 1 ? "" : "s");
    return kExitFailure;
  }
  if (total == 0 && !pattern.empty()) {
    std::fprintf(stderr, "qvtool: no member of %s matches %s\n", archive_path.c_str(), request.pattern.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qv::tools::QV_ARCHIVE_BUILD
