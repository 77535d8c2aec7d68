// Carries out an extraction plan below a target folder: folders made and
// files created relative to the folder's descriptor with no symlink
// followed (platform/beneath.h), each file's data decoded straight into it,
// a failed member's file removed again (one that replaces an existing
// entry is written under a temporary name beside it and renamed over it
// once whole, so a failure leaves the existing entry as it was), the modes, symlinks and times the
// Unix side stores restored (unix_attributes.h; folders stamped at the end,
// deepest first, after their contents). The outcome of every planned
// member goes to the caller's report in plan order.
//
// With several threads, members are decoded and written by workers at
// once, each on a descriptor of its own on the archive, and their reports
// held until every earlier one has been given: the reporter is called on
// the calling thread alone, with what one thread would have said, in the
// same order. A member whose outcome another's can change (a clash that
// replaces an earlier file, a symlink, the first member that may ask for
// the password) is written by the calling thread in its turn, when every
// earlier member is done and before any later one starts; with an
// `existing` question to ask, everything is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/beneath.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/member_decoder.h"

namespace qv::host_zip {

enum class Outcome {
  kWritten,
  kFolderMade,
  kSkippedExisting,  // -n: a file of that name was there
  kKeptFirst,        // -n: a clash, the earlier member's file stays
  kFailed,
};

struct MemberReport {
  const PlannedMember* item = nullptr;
  const Member* member = nullptr;
  Outcome outcome = Outcome::kFailed;
  std::string reason;  // why it failed (or the clash it made)
  std::string renamed;  // the path it was written to when the caller renamed it
};

// What to do with a file that stands where a member goes.
struct ExistingAnswer {
  enum class Choice { kReplace, kKeep, kRename } choice = Choice::kReplace;
  std::string new_path;  // kRename: relative to the target, checked by the caller
};

struct Reporter {
  // Before a file's data is decoded (not called for refused members).
  std::function<void(const PlannedMember&, const Member&)> started;
  // Bytes of the current file written so far, after every block (with
  // several threads: now and then, for the member whose report is next).
  std::function<void(std::uint64_t)> progress;
  std::function<void(const MemberReport&)> finished;
  // Asked when an entry stands at `path` (not with never_overwrite); unset:
  // it is replaced.
  std::function<ExistingAnswer(const PlannedMember&, const std::string& path)> existing;
  // The password for encrypted members, asked for when one is met.
  PasswordSource password;
};

struct ExtractCounts {
  long written = 0;
  long skipped = 0;
  long failed = 0;  // failed, refused or clashed
};

// `archive_file` is the archive the model was read from; `threads` the
// most members written at once, and the threads a large deflated member is
// decoded on (shared out among the members written at once).
ExtractCounts RunPlan(const Archive& archive, platform::File& archive_file, const Plan& plan,
                      const platform::BeneathFolder& target, bool never_overwrite, const Reporter& reporter,
                      unsigned threads = 1);

// The cores this process may run on (its affinity mask), at least 1.
unsigned UsableCores();

// The most workers a plan gains from: kWorkersAFolder for each folder its
// files go to, up to the usable cores. The kernel creates the files of one
// folder one at a time, and every open and close takes the process's
// descriptor table: past about that many workers on one folder, its small
// members are written no sooner and the workers spin on those locks.
inline constexpr unsigned kWorkersAFolder = 8;
unsigned GainfulThreads(const Plan& plan);

}  // namespace qv::host_zip
