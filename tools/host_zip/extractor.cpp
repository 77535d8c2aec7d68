// The writer of a plan. Folders already made in this run are remembered, so
// n files in one folder cost n creates and no lookups.
#include "tools/host_zip/extractor.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "tools/host_zip/member_decoder.h"

namespace qv::host_zip {
namespace {

// Writes to an open file and counts for the progress report.
class FileSink final : public OutputSink {
 public:
  FileSink(platform::File& file, const Reporter& reporter) : file_(file), reporter_(reporter) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(file_.fd(), bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error_number = put < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    written_ += bytes.size();
    if (reporter_.progress) reporter_.progress(written_);
    return true;
  }

 private:
  platform::File& file_;
  const Reporter& reporter_;
  std::uint64_t written_ = 0;
};

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class Writer {
 public:
  Writer(platform::File& archive_file, const platform::BeneathFolder& target, bool never_overwrite,
         const Reporter& reporter)
      : archive_file_(archive_file), target_(target), never_overwrite_(never_overwrite), reporter_(reporter) {}

  MemberReport Write(const PlannedMember& item, const Member& m) {
    MemberReport report{&item, &m, Outcome::kFailed, item.reason};
    switch (item.action) {
      case PlanAction::kRefuse: return report;
      case PlanAction::kKeepFirst: report.outcome = Outcome::kKeptFirst; return report;
      case PlanAction::kMakeFolder:
        if (const int e = MakeFolder(item.path)) {
          report.reason = "cannot make the folder: " + HostErrorWords(e);
        } else {
          report.outcome = Outcome::kFolderMade;
        }
        return report;
      case PlanAction::kWriteFile: break;
    }
    if (!MethodSupported(m.method, m.extra)) {
      report.reason = DecodeStatusWords({DecodeStatus::kUnsupportedMethod, 0, 0, {}}, m.method);
      return report;
    }
    // A wrong password is refused before any file is made (or replaced).
    if (const DecodeResult checked = CheckPassword(m, archive_file_, reporter_.password); !checked.ok()) {
      report.reason = DecodeStatusWords(checked, m.method);
      return report;
    }
    if (const std::string parent = ParentOf(item.path); !parent.empty()) {
      if (const int e = MakeFolder(parent)) {
        report.reason = "cannot make its folder: " + HostErrorWords(e);
        return report;
      }
    }
    platform::File output;
    platform::BeneathError created = target_.CreateFile(item.path, platform::BeneathFolder::CreateKind::kExclusive, output);
    if (created.host_errno == EEXIST) {
      if (never_overwrite_) {
        report.outcome = Outcome::kSkippedExisting;
        return report;
      }
      // Replaced by a new file, so a hard link to the old one keeps its bytes.
      const platform::BeneathError removed = target_.RemoveFile(item.path);
      if (!removed.ok()) {
        report.reason = "cannot replace the existing " + item.path + ": " + HostErrorWords(removed.host_errno);
        return report;
      }
      created = target_.CreateFile(item.path, platform::BeneathFolder::CreateKind::kExclusive, output);
    }
    if (!created.ok()) {
      report.reason = "cannot create the file: " + HostErrorWords(created.host_errno);
      return report;
    }
    if (reporter_.started) reporter_.started(item, m);
    FileSink sink(output, reporter_);
    const DecodeResult decoded = DecodeMember(m, archive_file_, sink, reporter_.password);
    bool ok = decoded.ok();
    if (!ok) {
      report.reason = DecodeStatusWords(decoded, m.method);
      if (decoded.status == DecodeStatus::kWriteFailed) report.reason = "cannot write the file: " + HostErrorWords(sink.error_number);
    } else {
      const platform::DosError stamped = m.unix_mtime ? platform::SetUnixTime(output, *m.unix_mtime)
                                                      : platform::SetDosTime(output, m.dos_date_time);
      (void)stamped;  // a time that cannot be set loses no data
      if (output.Close() != platform::DosError::kNone) {  // errno is the close's
        ok = false;
        report.reason = "cannot write the file: " + HostErrorWords(errno);
      }
    }
    if (!ok) {
      output = platform::File();
      target_.RemoveFile(item.path);
      return report;
    }
    report.outcome = Outcome::kWritten;
    if (!item.clash) report.reason.clear();
    return report;
  }

 private:
  // 0, or the errno of the first folder that cannot be made.
  int MakeFolder(const std::string& path) {
    if (path.empty() || made_.count(path)) return 0;
    const platform::BeneathError made = target_.MakeFolders(path);
    if (!made.ok()) return made.host_errno;
    for (std::string p = path; !p.empty() && made_.insert(p).second; p = ParentOf(p)) {
    }
    return 0;
  }

  platform::File& archive_file_;
  const platform::BeneathFolder& target_;
  bool never_overwrite_;
  const Reporter& reporter_;
  std::unordered_set<std::string> made_;
};

}  // namespace

std::string HostErrorWords(int host_errno) {
  switch (host_errno) {
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EACCES:
    case EPERM: return "permission denied";
    case ENAMETOOLONG: return "name too long for this file system";
    case ELOOP:
    case EXDEV: return "its path passes through a symlink or leaves the target folder";
    case ENOTDIR: return "a file stands where a folder of its path must be";
    case EISDIR: return "a folder of that name stands there";
    case EROFS: return "read-only file system";
    default: return std::strerror(host_errno);
  }
}

ExtractCounts RunPlan(const Archive& archive, platform::File& archive_file, const Plan& plan,
                      const platform::BeneathFolder& target, bool never_overwrite, const Reporter& reporter) {
  ExtractCounts counts;
  Writer writer(archive_file, target, never_overwrite, reporter);
  for (const PlannedMember& item : plan.items) {
    const MemberReport report = writer.Write(item, archive.members[item.member]);
    switch (report.outcome) {
      case Outcome::kWritten:
      case Outcome::kFolderMade: ++counts.written; break;
      case Outcome::kSkippedExisting: ++counts.skipped; break;
      case Outcome::kKeptFirst:
      case Outcome::kFailed: ++counts.failed; break;
    }
    if (report.outcome == Outcome::kWritten && item.clash) ++counts.failed;
    if (reporter.finished) reporter.finished(report);
  }
  return counts;
}

}  // namespace qv::host_zip
