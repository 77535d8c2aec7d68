// The plan of an extraction: which members are written where, decided
// before any data is decoded. Members are chosen by unzip's patterns ('*'
// and '?' cross '/', [...] sets, case-sensitive unless told otherwise;
// none: all; -x patterns leave members out), named on the host (see
// host_names.h), and checked against each other: two members never land in
// one file, or a file where a folder must be, without the plan saying so.
//
// The plan is all a writer needs: it decodes each member on its own (in
// archive order, or several at once) and follows the plan's actions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/host_names.h"

namespace qv::host_zip {

struct PlanOptions {
  std::vector<std::string> include;  // none: every member
  std::vector<std::string> exclude;
  bool case_blind = false;           // -C
  bool flat = false;                 // -j: every file in the target itself
  bool never_overwrite = false;      // -n: an existing file, or a clash, keeps the first
};

enum class PlanAction {
  kWriteFile,
  kMakeFolder,
  kRefuse,     // `reason` says why; nothing is made of it
  kKeepFirst,  // a clash under -n: the earlier member's file stays
};

struct PlannedMember {
  std::size_t member = 0;  // index in Archive::members
  PlanAction action = PlanAction::kWriteFile;
  std::string path;        // relative to the target, '/' between components
  std::string shown;       // the name as messages show it
  std::string reason;      // for kRefuse and kKeepFirst; for a file that
                           // replaces an earlier member's, the clash
  bool clash = false;      // counts as a failure of the run
};

struct Plan {
  std::vector<PlannedMember> items;            // in archive order
  std::vector<std::string> unmatched_patterns;  // include patterns that matched nothing
};

// True when the UTF-8 `name` matches the pattern by unzip's rules.
bool MatchesPattern(const std::string& pattern, const std::string& name, bool case_blind);

Plan MakePlan(const Archive& archive, const NameConverter& names, const PlanOptions& options);

}  // namespace qv::host_zip
