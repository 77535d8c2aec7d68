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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/host_names.h"
#include "qvtool/extract/text_store.h"

namespace qv::host_zip {

struct PlanOptions {
  std::vector<std::string> include;  // none: every member
  std::vector<std::string> exclude;
  bool case_blind = false;           // -C
  bool flat = false;                 // -j: every file in the target itself
  bool never_overwrite = false;      // -n: an existing file, or a clash, keeps the first
};

enum class PlanAction : std::uint8_t {
  kWriteFile,
  kMakeFolder,
  kRefuse,     // `reason` says why; nothing is made of it
  kKeepFirst,  // a clash under -n: the earlier member's file stays
};

// One member's part of the plan, 32 bytes: its texts are kept in the
// plan's TextStore, the shown name only where it differs from the path.
class PlannedMember {
 public:
  std::uint32_t member = 0;  // index in Archive::members (MakePlan takes fewer than 2^32)
  PlanAction action = PlanAction::kWriteFile;
  bool clash = false;      // counts as a failure of the run

  // Relative to the target, '/' between components.
  std::string_view path() const { return {texts_, path_length_}; }
  // The name as messages show it.
  std::string_view shown() const { return {shown_is_path_ ? texts_ : texts_ + path_length_, shown_length_}; }
  // For kRefuse and kKeepFirst; for a file that replaces an earlier
  // member's, the clash.
  std::string_view reason() const { return reason_; }

  void SetNames(TextStore& store, std::string_view path, std::string_view shown);
  void SetReason(TextStore& store, std::string_view why) { reason_ = store.Keep(why).data(); }

 private:
  // In this order after the public fields, no padding.
  bool shown_is_path_ = true;
  std::uint32_t path_length_ = 0;
  std::uint32_t shown_length_ = 0;
  const char* texts_ = "";   // the path, then the shown name unless it is the path
  const char* reason_ = "";  // NUL-terminated
};
static_assert(sizeof(PlannedMember) == 32);

struct Plan {
  TextStore texts;                              // the items' texts
  std::vector<PlannedMember> items;             // in archive order
  std::vector<std::string> unmatched_patterns;  // include patterns that matched nothing
};

// True when the UTF-8 `name` matches the pattern by unzip's rules.
bool MatchesPattern(const std::string& pattern, const std::string& name, bool case_blind);

Plan MakePlan(const Archive& archive, const NameConverter& names, const PlanOptions& options);

}  // namespace qv::host_zip
