// The writer of a plan. Folders already made in this run are remembered, so
// n files in one folder cost n creates and no lookups.
#include "tools/host_zip/extractor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "tools/host_zip/member_decoder.h"
#include "tools/host_zip/pipelined_sink.h"
#include "tools/host_zip/unix_attributes.h"

namespace qv::host_zip {
namespace {

// Writes to an open file and counts for the progress report.
// Gathers small blocks (767 bytes a flush for a shrunk member) into writes
// of kWriteBlockBytes: one system call where there were hundreds. A block of
// a whole window or more (the other decoders' flushes) goes straight to the
// file when nothing is gathered. Flush writes the rest.
class FileSink final : public OutputSink {
 public:
  static constexpr std::size_t kWriteBlockBytes = std::size_t{256} << 10;
  static constexpr std::size_t kDirectWriteBytes = std::size_t{32} << 10;

  FileSink(platform::File& file, const Reporter& reporter) : file_(file), reporter_(reporter) {
    pending_.reserve(kWriteBlockBytes);
  }
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (pending_.size() + bytes.size() > kWriteBlockBytes && !Flush()) return false;
    if (bytes.size() >= kWriteBlockBytes || (pending_.empty() && bytes.size() >= kDirectWriteBytes))
      return WriteAll(bytes);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return true;
  }
  // False (error_number set) when the file refuses what was gathered.
  bool Flush() {
    const bool ok = pending_.empty() || WriteAll(pending_);
    pending_.clear();
    return ok;
  }

 private:
  bool WriteAll(std::span<const std::uint8_t> bytes) {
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

  platform::File& file_;
  const Reporter& reporter_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t written_ = 0;
};

// Keeps a symlink's target in memory.
class StringSink final : public OutputSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  std::string text;
};

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class Writer {
 public:
  Writer(platform::File& archive_file, const platform::BeneathFolder& target, bool never_overwrite,
         const Reporter& reporter, unsigned umask)
      : archive_file_(archive_file),
        target_(target),
        never_overwrite_(never_overwrite),
        reporter_(reporter),
        umask_(umask) {}

  MemberReport Write(const PlannedMember& item, const Member& m) {
    MemberReport report{&item, &m, Outcome::kFailed, item.reason, {}};
    switch (item.action) {
      case PlanAction::kRefuse: return report;
      case PlanAction::kKeepFirst: report.outcome = Outcome::kKeptFirst; return report;
      case PlanAction::kMakeFolder:
        if (const int e = MakeFolder(item.path)) {
          report.reason = "cannot make the folder: " + HostErrorWords(e);
        } else {
          report.outcome = Outcome::kFolderMade;
          folders_.push_back({item.path, &m, static_cast<long>(std::count(item.path.begin(), item.path.end(), '/'))});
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
    if (IsUnixSymlink(m)) return WriteSymlink(item, m, report);
    platform::File output;
    std::string path;
    const auto create = [&](const std::string& at) {
      return target_.CreateFile(at, platform::BeneathFolder::CreateKind::kExclusive, output);
    };
    if (!Create(item, create, report, path)) return report;
    if (reporter_.started) reporter_.started(item, m);
    FileSink sink(output, reporter_);
    PipelinedSink pipeline(sink, m.uncompressed_size);
    DecodeResult decoded = DecodeMember(m, archive_file_, pipeline, reporter_.password);
    pipeline.Finish(decoded);
    if (decoded.ok() && !sink.Flush()) decoded.status = DecodeStatus::kWriteFailed;
    bool ok = decoded.ok();
    if (!ok) {
      report.reason = DecodeStatusWords(decoded, m.method);
      if (decoded.status == DecodeStatus::kWriteFailed) report.reason = "cannot write the file: " + HostErrorWords(sink.error_number);
    } else {
      Stamp(output, m);
      if (const auto mode = StoredPermissions(m, umask_)) (void)platform::SetUnixMode(output, *mode);
      if (output.Close() != platform::DosError::kNone) {  // errno is the close's
        ok = false;
        report.reason = "cannot write the file: " + HostErrorWords(errno);
      }
    }
    if (!ok) {
      output = platform::File();
      target_.RemoveFile(path);
      return report;
    }
    report.outcome = Outcome::kWritten;
    if (!item.clash) report.reason.clear();
    return report;
  }

  // Sets the mode and time of every folder entry made, deepest first, so
  // that neither is changed again by what is made inside it.
  void StampFolders() {
    std::stable_sort(folders_.begin(), folders_.end(), [](const Made& a, const Made& b) { return a.depth > b.depth; });
    for (const Made& made : folders_) {
      platform::File folder;
      if (!target_.OpenFolder(made.path, folder).ok()) continue;
      if (const auto mode = StoredPermissions(*made.member, umask_)) (void)platform::SetUnixMode(folder, *mode);
      Stamp(folder, *made.member);
    }
  }

 private:
  struct Made {
    std::string path;
    const Member* member;
    long depth;
  };

  // The member's time on its open file or folder: the extended-timestamp
  // field's, else the DOS time. One that cannot be set loses no data.
  void Stamp(const platform::File& file, const Member& m) {
    (void)(m.unix_mtime ? platform::SetUnixTime(file, *m.unix_mtime) : platform::SetDosTime(file, m.dos_date_time));
  }

  // Creates the member's entry through `create` at its planned path, or
  // where the caller's answer about an existing one puts it (`path`);
  // false, with `report` saying why, when nothing is to be written.
  template <typename CreateAt>
  bool Create(const PlannedMember& item, const CreateAt& create, MemberReport& report, std::string& path) {
    path = item.path;
    for (;;) {
      if (const std::string parent = ParentOf(path); !parent.empty()) {
        if (const int e = MakeFolder(parent)) {
          report.reason = "cannot make its folder: " + HostErrorWords(e);
          return false;
        }
      }
      platform::BeneathError created = create(path);
      if (created.host_errno == EEXIST) {
        if (never_overwrite_) {
          report.outcome = Outcome::kSkippedExisting;
          return false;
        }
        const ExistingAnswer answer = reporter_.existing ? reporter_.existing(item, path) : ExistingAnswer{};
        if (answer.choice == ExistingAnswer::Choice::kKeep) {
          report.outcome = Outcome::kSkippedExisting;
          return false;
        }
        if (answer.choice == ExistingAnswer::Choice::kRename) {
          path = answer.new_path;
          report.renamed = path;
          continue;
        }
        // Replaced by a new file, so a hard link to the old one keeps its bytes.
        const platform::BeneathError removed = target_.RemoveFile(path);
        if (!removed.ok()) {
          report.reason = "cannot replace the existing " + path + ": " + HostErrorWords(removed.host_errno);
          return false;
        }
        created = create(path);
      }
      if (!created.ok()) {
        report.reason = "cannot create the file: " + HostErrorWords(created.host_errno);
        return false;
      }
      return true;
    }
  }

  // A symlink member: its data (the target) read whole, then made only
  // when the target stays inside the target folder.
  MemberReport& WriteSymlink(const PlannedMember& item, const Member& m, MemberReport& report) {
    if (m.uncompressed_size > kLongestLinkTarget) {
      report.reason = "it is a symlink whose target is longer than a path may be";
      return report;
    }
    StringSink sink;
    const DecodeResult decoded = DecodeMember(m, archive_file_, sink, reporter_.password);
    if (!decoded.ok()) {
      report.reason = DecodeStatusWords(decoded, m.method);
      return report;
    }
    report.reason = SymlinkRefusal(item.path, sink.text);
    if (!report.reason.empty()) return report;
    std::string path;
    const auto create = [&](const std::string& at) {
      // A renamed link is resolved again from its new folder.
      if (at != item.path && !SymlinkRefusal(at, sink.text).empty())
        return platform::BeneathError{platform::DosError::kAccessDenied, EXDEV};
      return target_.MakeSymlink(at, sink.text);
    };
    if (!Create(item, create, report, path)) return report;
    report.outcome = Outcome::kWritten;
    report.reason = item.clash ? item.reason : std::string();
    return report;
  }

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
  unsigned umask_;
  std::unordered_set<std::string> made_;
  std::vector<Made> folders_;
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
  const mode_t umask = ::umask(0);
  ::umask(umask);
  Writer writer(archive_file, target, never_overwrite, reporter, umask);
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
  writer.StampFolders();
  return counts;
}

}  // namespace qv::host_zip
