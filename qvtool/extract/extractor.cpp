// The writer of a plan. Folders already made in this run are remembered, so
// n files in one folder cost n creates and no lookups.
#include "qvtool/extract/extractor.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "methods/encryption.h"
#include "platform/unfinished_files.h"
#include "qvtool/extract/host_error_words.h"
#include "qvtool/extract/host_names.h"
#include "qvtool/extract/member_decoder.h"
#include "qvtool/extract/ordered_pool.h"
#include "qvtool/extract/pipelined_sink.h"
#include "qvtool/extract/unix_attributes.h"

namespace qv::host_zip {
namespace {

// Where a member's start and its progress are told while it is written.
class MemberEvents {
 public:
  virtual void Started() = 0;
  virtual void Written(std::uint64_t bytes) = 0;  // of the member, so far

 protected:
  ~MemberEvents() = default;
};

// Straight to the reporter, on the thread that writes.
class ReporterEvents final : public MemberEvents {
 public:
  ReporterEvents(const Reporter& reporter, const PlannedMember& item, const Member& m)
      : reporter_(reporter), item_(item), member_(m) {}
  void Started() override {
    if (reporter_.started) reporter_.started(item_, member_);
  }
  void Written(std::uint64_t bytes) override {
    if (reporter_.progress) reporter_.progress(bytes);
  }

 private:
  const Reporter& reporter_;
  const PlannedMember& item_;
  const Member& member_;
};

// Writes to an open file and counts for the progress report.
// Gathers small blocks (767 bytes a flush for a shrunk member) into writes
// of kWriteBlockBytes: one system call where there were hundreds. A block of
// a whole window or more (the other decoders' flushes) goes straight to the
// file when nothing is gathered. Flush writes the rest. The gathering
// buffer is the writer's, kept from member to member.
class FileSink final : public OutputSink {
 public:
  static constexpr std::size_t kWriteBlockBytes = std::size_t{256} << 10;
  static constexpr std::size_t kDirectWriteBytes = std::size_t{32} << 10;

  FileSink(platform::File& file, MemberEvents& events, std::vector<std::uint8_t>& pending)
      : file_(file), events_(events), pending_(pending) {
    pending_.clear();
  }
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (pending_.size() + bytes.size() > kWriteBlockBytes && !Flush()) return false;
    if (bytes.size() >= kWriteBlockBytes || (pending_.empty() && bytes.size() >= kDirectWriteBytes))
      return WriteAll(bytes);
    if (pending_.capacity() < kWriteBlockBytes) pending_.reserve(kWriteBlockBytes);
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
    events_.Written(written_);
    return true;
  }

  platform::File& file_;
  MemberEvents& events_;
  std::vector<std::uint8_t>& pending_;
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

std::string ParentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

// Writes one member at a time, on one thread. Several writers may work
// below one target at once, each on its own archive descriptor, as long as
// the members they write at the same time touch no path of another's
// (folders apart, which any of them may make). `member_threads` is what
// the decoder of one member may spend (the writer alone at work: all).
class Writer {
 public:
  // `member_threads`: the threads one large deflated member is decoded on.
  Writer(platform::File& archive_file, const platform::BeneathFolder& target, bool never_overwrite,
         const Reporter& reporter, PasswordSource password, unsigned umask, unsigned member_threads)
      : archive_file_(archive_file),
        target_(target),
        never_overwrite_(never_overwrite),
        reporter_(reporter),
        password_(std::move(password)),
        umask_(umask),
        split_{.threads = member_threads} {}

  MemberReport Write(const PlannedMember& item, const Member& m, MemberEvents& events) {
    MemberReport report{&item, &m, Outcome::kFailed, std::string(item.reason()), {}};
    switch (item.action) {
      case PlanAction::kRefuse: return report;
      case PlanAction::kKeepFirst: report.outcome = Outcome::kKeptFirst; return report;
      case PlanAction::kMakeFolder:
        if (const int e = MakeFolder(std::string(item.path()))) {
          report.reason = "cannot make the folder: " + HostErrorWords(e);
        } else {
          report.outcome = Outcome::kFolderMade;
        }
        return report;
      case PlanAction::kWriteFile: break;
    }
    if (!MethodSupported(m.method, m.extra())) {
      report.reason = DecodeStatusWords({.status = DecodeStatus::kUnsupportedMethod, .method = m.method});
      return report;
    }
    // A wrong password is refused before any file is made (or replaced).
    if (const DecodeResult checked = CheckPassword(m, archive_file_, password_); !checked.ok()) {
      report.reason = DecodeStatusWords(checked);
      return report;
    }
    if (IsUnixSymlink(m)) return WriteSymlink(item, m, report);
    // Removed, until it is whole and in place, should a signal end the run.
    platform::UnfinishedFile unfinished;
    platform::File output;
    std::string path;
    std::string temporary;
    const auto create = [&](const std::string& at) {
      return target_.CreateFile(at, platform::BeneathFolder::CreateKind::kExclusive, output, &unfinished);
    };
    if (!Create(item, create, report, path, temporary)) return report;
    events.Started();
    FileSink sink(output, events, pending_);
    PipelinedSink pipeline(sink, m.uncompressed_size);
    DecodeResult decoded = DecodeMember(m, archive_file_, pipeline, password_, split_);
    pipeline.Finish(decoded);
    if (decoded.ok() && !sink.Flush()) decoded = {.status = DecodeStatus::kWriteFailed, .error_number = sink.error_number};
    bool ok = decoded.ok();
    if (!ok) {
      report.reason = DecodeStatusWords(decoded);
    } else {
      Stamp(output, m);
      if (const auto mode = StoredPermissions(m, umask_)) (void)platform::SetUnixMode(output, *mode);
      if (output.Close() != platform::DosError::kNone) {  // errno is the close's
        ok = false;
        report.reason = DecodeStatusWords({.status = DecodeStatus::kWriteFailed, .error_number = errno});
      }
    }
    if (ok && !temporary.empty()) ok = Install(temporary, path, report);
    if (!ok) {
      output = platform::File();
      target_.RemoveFile(temporary.empty() ? path : temporary);
      return report;
    }
    report.outcome = Outcome::kWritten;
    if (!item.clash) report.reason.clear();
    return report;
  }

  // Sets the mode and time of the folder entries made (the reports of
  // kFolderMade), deepest first, so that neither is changed again by what
  // is made inside it.
  void StampFolders(std::vector<MemberReport> folders) const {
    const auto depth = [](const MemberReport& r) { return std::ranges::count(r.item->path(), '/'); };
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const MemberReport& a, const MemberReport& b) { return depth(a) > depth(b); });
    for (const MemberReport& made : folders) {
      platform::File folder;
      if (!target_.OpenFolder(std::string(made.item->path()), folder).ok()) continue;
      if (const auto mode = StoredPermissions(*made.member, umask_)) (void)platform::SetUnixMode(folder, *mode);
      Stamp(folder, *made.member);
    }
  }

 private:
  // The member's time on its open file or folder: the extended-timestamp
  // field's, else the DOS time. One that cannot be set loses no data.
  static void Stamp(const platform::File& file, const Member& m) {
    (void)(m.unix_mtime() ? platform::SetUnixTime(file, *m.unix_mtime()) : platform::SetDosTime(file, m.dos_date_time));
  }

  // Creates the member's entry through `create` at its planned path, or
  // where the caller's answer about an existing one puts it (`path`);
  // false, with `report` saying why, when nothing is to be written. An
  // entry that replaces an existing one is created under a temporary name
  // beside it (`temporary`, else empty), for Install once it is whole: a
  // member that fails leaves the existing entry as it was.
  template <typename CreateAt>
  bool Create(const PlannedMember& item, const CreateAt& create, MemberReport& report, std::string& path,
              std::string& temporary) {
    path = item.path();
    temporary.clear();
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
        // A file or a symlink is replaced by a rename (so a hard link to the
        // old file keeps its bytes); a folder there fails the rename.
        for (int attempt = 0; created.host_errno == EEXIST && attempt < 100; ++attempt) {
          temporary = platform::TemporaryNameBeside(path, ".qvtool-");
          created = create(temporary);
        }
        if (!created.ok()) {
          temporary.clear();
          report.reason = "cannot replace the existing " + path + ": " + HostErrorWords(created.host_errno);
          return false;
        }
      }
      if (!created.ok()) {
        report.reason = "cannot create the file: " + HostErrorWords(created.host_errno);
        return false;
      }
      return true;
    }
  }

  // Puts the whole entry made at `temporary` in place of the one at `path`;
  // false, with `report` saying why, when it cannot.
  bool Install(const std::string& temporary, const std::string& path, MemberReport& report) {
    const platform::BeneathError renamed = target_.Rename(temporary, path);
    if (renamed.ok()) return true;
    report.reason = "cannot replace the existing " + path + ": " + HostErrorWords(renamed.host_errno);
    return false;
  }

  // A symlink member: its data (the target) read whole, then made only
  // when the target stays inside the target folder.
  MemberReport& WriteSymlink(const PlannedMember& item, const Member& m, MemberReport& report) {
    if (m.uncompressed_size > kLongestLinkTarget) {
      report.reason = "it is a symlink whose target is longer than a path may be";
      return report;
    }
    StringSink sink;
    const DecodeResult decoded = DecodeMember(m, archive_file_, sink, password_);
    if (!decoded.ok()) {
      report.reason = DecodeStatusWords(decoded);
      return report;
    }
    report.reason = LinkRefusal(std::string(item.path()), sink.text);
    if (!report.reason.empty()) return report;
    std::string path;
    std::string temporary;
    const auto create = [&](const std::string& at) {
      // A renamed link is resolved again from its new folder.
      if (ParentOf(at) != ParentOf(item.path()) && !LinkRefusal(at, sink.text).empty())
        return platform::BeneathError{platform::DosError::kAccessDenied, EXDEV};
      return target_.MakeSymlink(at, sink.text);
    };
    if (!Create(item, create, report, path, temporary)) return report;
    if (!temporary.empty() && !Install(temporary, path, report)) {
      target_.RemoveFile(temporary);
      return report;
    }
    report.outcome = Outcome::kWritten;
    report.reason = item.clash ? std::string(item.reason()) : std::string();
    return report;
  }

  // Why a link at `link_path` holding `link_target` is not made: its
  // target leaves the target folder by its words (SymlinkRefusal), or by
  // a symlink that already stands in the target folder on its way.
  std::string LinkRefusal(const std::string& link_path, const std::string& link_target) const {
    std::string refusal = SymlinkRefusal(link_path, link_target);
    const std::string folder = ParentOf(link_path);
    if (refusal.empty() && target_.LeadsOut(folder.empty() ? link_target : folder + "/" + link_target))
      refusal = "it is a symlink whose target (" + ShownText(link_target) + ") leads out of the target folder through a symlink there";
    return refusal;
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
  PasswordSource password_;
  unsigned umask_;
  InflateSplit split_;
  std::unordered_set<std::string> made_;  // by this writer
  std::vector<std::uint8_t> pending_;     // the file sink's gathered bytes
};

void Count(const MemberReport& report, ExtractCounts& counts) {
  switch (report.outcome) {
    case Outcome::kWritten:
    case Outcome::kFolderMade: ++counts.written; break;
    case Outcome::kSkippedExisting: ++counts.skipped; break;
    case Outcome::kKeptFirst:
    case Outcome::kFailed: ++counts.failed; break;
  }
  if (report.outcome == Outcome::kWritten && report.item->clash) ++counts.failed;
}

// Whether writing `item` may ask for the password: what Writer::Write does
// before it checks one.
bool MayAskPassword(const PlannedMember& item, const Member& m) {
  if (item.action != PlanAction::kWriteFile || !MethodSupported(m.method, m.extra())) return false;
  const methods::Encryption encryption = methods::EncryptionOf(m.flags, m.method, m.extra());
  return encryption == methods::Encryption::kTraditional || encryption == methods::Encryption::kWinZipAes;
}

// The members whose outcome another member's can change, written by the
// calling thread in their turn: a file that replaces an earlier member's
// (a clash), a symlink (the plan refuses what lies below one, and no open
// passes one, but a link is what every later look at its path meets), and
// the first member that may ask for the password (the later ones use the
// answer). Whatever else the plan lets through touches no path of
// another member's but the folders they share.
std::vector<bool> InOrder(const Archive& archive, const Plan& plan) {
  std::vector<bool> in_order(plan.items.size(), false);
  bool password_asked = false;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const PlannedMember& item = plan.items[i];
    const Member& m = archive.members[item.member];
    if (item.action != PlanAction::kWriteFile) continue;
    if (item.clash || IsUnixSymlink(m)) in_order[i] = true;
    if (!password_asked && MayAskPassword(item, m)) in_order[i] = password_asked = true;
  }
  return in_order;
}

// The order workers start members in: within each run of at most `run`
// members between in-order ones, the members of one folder in turn with
// those of the other folders of the run, so that the workers do not all
// create files in one folder at once (which the kernel does one at a
// time: the folder is locked for each).
std::vector<std::size_t> StartOrder(const Plan& plan, const std::vector<bool>& in_order, std::size_t run) {
  std::vector<std::size_t> order;
  order.reserve(plan.items.size());
  std::vector<std::vector<std::size_t>> folders;
  std::unordered_map<std::string, std::size_t> folder_of;
  const auto flush = [&] {
    for (std::size_t round = 0; !folders.empty(); ++round) {
      bool more = false;
      for (const std::vector<std::size_t>& members : folders) {
        if (round < members.size()) order.push_back(members[round]);
        more = more || round + 1 < members.size();
      }
      if (!more) folders.clear();
    }
    folder_of.clear();
  };
  std::size_t in_run = 0;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    if (in_order[i] || in_run == run) {
      flush();
      in_run = 0;
    }
    if (in_order[i]) {
      order.push_back(i);
      continue;
    }
    const auto [at, fresh] = folder_of.try_emplace(ParentOf(plan.items[i].path()), folders.size());
    if (fresh) folders.emplace_back();
    folders[at->second].push_back(i);
    ++in_run;
  }
  flush();
  return order;
}

// A member on its way on a worker: its report when done, and what the
// calling thread has to tell of it meanwhile.
struct Slot {
  MemberReport report;
  std::atomic<bool> started{false};
  std::atomic<std::uint64_t> written{0};
  bool started_told = false;  // by the calling thread
  std::uint64_t written_told = 0;
};

class SlotEvents final : public MemberEvents {
 public:
  explicit SlotEvents(Slot& slot) : slot_(slot) {}
  void Started() override { slot_.started.store(true, std::memory_order_relaxed); }
  void Written(std::uint64_t bytes) override { slot_.written.store(bytes, std::memory_order_relaxed); }

 private:
  Slot& slot_;
};

// A worker's own descriptor on the archive and its writer.
struct Worker {
  platform::File archive_file;
  std::optional<Writer> writer;
};

// Takes a member's report, in plan order, on the calling thread.
using TakeReport = std::function<void(const MemberReport&)>;

// Up to `count` workers, each with a descriptor of its own on the archive
// and a writer whose password is the calling thread's answer; none when
// fewer than two can be had (the calling thread then writes everything).
// The `threads` are shared out among them for large deflated members.
std::vector<Worker> OpenWorkers(std::size_t count, platform::File& archive_file, const platform::BeneathFolder& target,
                                bool never_overwrite, const Reporter& reporter, const PasswordSource& answered,
                                unsigned umask, unsigned threads) {
  if (count < 2) return {};
  std::vector<Worker> workers(count);
  for (std::size_t w = 0; w < workers.size(); ++w) {
    auto opened = archive_file.OpenAgain();
    if (!opened.ok()) {
      workers.resize(w);
      break;
    }
    workers[w].archive_file = std::move(opened.value);
    workers[w].writer.emplace(workers[w].archive_file, target, never_overwrite, reporter, answered, umask,
                              std::max<unsigned>(1, threads / static_cast<unsigned>(count)));
  }
  if (workers.size() < 2) workers.clear();
  return workers;
}

// Every member of the plan in its turn, by `writer` on the calling thread.
void WriteInTurn(const Archive& archive, const Plan& plan, Writer& writer, const Reporter& reporter,
                 const TakeReport& take) {
  for (const PlannedMember& item : plan.items) {
    const Member& m = archive.members[item.member];
    ReporterEvents events(reporter, item, m);
    take(writer.Write(item, m, events));
  }
}

// The plan written by the workers and by `writer` on the calling thread
// (the members InOrder picks), the reports taken in plan order; what the
// workers' members do meanwhile (their start, their progress) is told to
// the reporter from the calling thread.
void WriteOnWorkers(const Archive& archive, const Plan& plan, std::vector<Worker>& workers, Writer& writer,
                    const Reporter& reporter, const TakeReport& take) {
  const std::size_t window = std::max<std::size_t>(1024, 256 * workers.size());
  std::vector<Slot> slots(window);
  // What a worker's member did so far, told from the calling thread.
  const auto tell = [&](std::size_t i) {
    Slot& slot = slots[i % window];
    if (!slot.started_told && slot.started.load(std::memory_order_relaxed)) {
      slot.started_told = true;
      if (reporter.started) reporter.started(plan.items[i], archive.members[plan.items[i].member]);
    }
    const std::uint64_t written = slot.written.load(std::memory_order_relaxed);
    if (slot.started_told && written != slot.written_told && reporter.progress) reporter.progress(written);
    slot.written_told = written;
  };
  OrderedWork work;
  work.in_order = InOrder(archive, plan);
  work.start_order = StartOrder(plan, work.in_order, window / 4);
  work.run = [&](std::size_t i, unsigned w) {
    const PlannedMember& item = plan.items[i];
    const Member& m = archive.members[item.member];
    Slot& slot = slots[i % window];
    if (w == workers.size()) {
      ReporterEvents events(reporter, item, m);
      slot.report = writer.Write(item, m, events);
      slot.started_told = true;  // told as it happened
    } else {
      SlotEvents events(slot);
      slot.report = workers[w].writer->Write(item, m, events);
    }
  };
  work.take = [&](std::size_t i) {
    Slot& slot = slots[i % window];
    if (!slot.started_told) tell(i);
    take(slot.report);
    slot.started.store(false, std::memory_order_relaxed);
    slot.written.store(0, std::memory_order_relaxed);
    slot.started_told = false;
    slot.written_told = 0;
  };
  if (reporter.started || reporter.progress) work.waiting = tell;
  RunOrdered(work, static_cast<unsigned>(workers.size()), window);
}

}  // namespace

ExtractCounts RunPlan(const Archive& archive, platform::File& archive_file, const Plan& plan,
                      const platform::BeneathFolder& target, bool never_overwrite, const Reporter& reporter,
                      unsigned threads) {
  ExtractCounts counts;
  const mode_t umask = ::umask(0);
  ::umask(umask);
  std::vector<MemberReport> folders;
  const TakeReport take = [&](const MemberReport& report) {
    Count(report, counts);
    if (report.outcome == Outcome::kFolderMade) folders.push_back(report);
    if (reporter.finished) reporter.finished(report);
  };

  // A question about an existing file is answered in its turn, and a
  // renamed member may go where a later one goes: asked, one thread.
  if (reporter.existing) threads = 1;
  // The password is asked for by the calling thread (at most once); the
  // workers see its answer.
  std::optional<std::optional<std::string>> answer;
  const PasswordSource asked = [&]() -> std::optional<std::string> {
    if (!answer) answer = reporter.password ? reporter.password() : std::nullopt;
    return *answer;
  };
  const PasswordSource answered = [&]() { return answer ? *answer : std::nullopt; };
  std::vector<Worker> workers = OpenWorkers(std::min<std::size_t>(threads, plan.items.size()), archive_file, target,
                                            never_overwrite, reporter, answered, umask, threads);
  // Alone, the calling thread decodes a large member on all of them.
  Writer writer(archive_file, target, never_overwrite, reporter, workers.empty() ? reporter.password : asked, umask,
                workers.empty() ? threads : 1);

  if (workers.empty()) {
    WriteInTurn(archive, plan, writer, reporter, take);
  } else {
    WriteOnWorkers(archive, plan, workers, writer, reporter, take);
  }
  writer.StampFolders(std::move(folders));
  return counts;
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

unsigned GainfulThreads(const Plan& plan) {
  const unsigned cores = UsableCores();
  const std::size_t folders_wanted = (cores + kWorkersAFolder - 1) / kWorkersAFolder;
  // Members of one folder mostly follow each other: the last one's folder
  // is looked at before the set.
  std::unordered_set<std::string_view> folders;
  std::optional<std::string_view> last;
  for (const PlannedMember& item : plan.items) {
    if (folders.size() >= folders_wanted) break;
    if (item.action != PlanAction::kWriteFile) continue;
    const std::size_t slash = item.path().rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : item.path().substr(0, slash);
    if (folder == last) continue;
    last = folder;
    folders.insert(folder);
  }
  return static_cast<unsigned>(std::clamp<std::size_t>(folders.size() * kWorkersAFolder, 1, cores));
}

}  // namespace qv::host_zip
