// Selection, host names and clashes. Every output path (and every folder a
// path needs) is kept in one hash map, so a plan of n members costs O(n)
// lookups, whatever the folder sizes.
#include "qvtool/extract/extraction_plan.h"

#include <fnmatch.h>

#include <unordered_map>

namespace qv::host_zip {
namespace {

struct Claim {
  bool folder = false;
  std::size_t item = 0;  // the plan item that made the claim first
};
// Every output path, and every folder a path needs, by the item that claimed it first.
using Claims = std::unordered_map<std::string, Claim>;

std::string RefusalOfMember(const Member& m) {
  if (!m.damage.empty()) return m.damage;
  if (m.overlapping) return "its data overlaps another member's or the directory (overlapped components: a zip bomb?)";
  return {};
}

// Whether the patterns take the member named `path`: an include pattern
// (every member without one), and no exclude pattern. The include patterns
// that match it are marked in `pattern_used`.
bool Selected(const Member& m, const std::string& path, const PlanOptions& options, std::vector<bool>& pattern_used) {
  // Patterns see the name as converted, with its folders; a stored
  // folder also with the '/' it is stored with, so that "docs/*" takes
  // the folder "docs/" as well as what is in it, as unzip's does.
  const bool stored_folder = m.is_folder();
  const auto matches = [&](const std::string& pattern) {
    return MatchesPattern(pattern, path, options.case_blind) ||
           (stored_folder && MatchesPattern(pattern, path + "/", options.case_blind));
  };
  bool chosen = options.include.empty();
  for (std::size_t k = 0; k < options.include.size(); ++k) {
    if (matches(options.include[k])) {
      pattern_used[k] = true;
      chosen = true;
    }
  }
  for (const std::string& pattern : options.exclude)
    if (matches(pattern)) chosen = false;
  return chosen;
}

// Claims every folder on the item's path for the item `self`; false, with
// the item refused as a clash, where an earlier item wrote a file there.
bool ClaimFoldersOnTheWay(Claims& claims, const std::vector<PlannedMember>& items, std::size_t self,
                          PlannedMember& item) {
  for (std::size_t slash = item.path.find('/'); slash != std::string::npos; slash = item.path.find('/', slash + 1)) {
    auto [it, fresh] = claims.try_emplace(item.path.substr(0, slash), Claim{true, self});
    if (!fresh && !it->second.folder) {
      item.action = PlanAction::kRefuse;
      item.clash = true;
      item.reason = "clash: " + items[it->second.item].shown + " was written as a file where its folder " + it->first +
                    "/ must be";
      return false;
    }
  }
  return true;
}

// Claims the item's own path for the item `self`. Where an earlier item
// claimed it: the same folder again says nothing; a file against a folder
// is refused; of two files the first is kept (-n) or the later replaces it
// and takes the claim over.
void ClaimPath(Claims& claims, const std::vector<PlannedMember>& items, std::size_t self, bool folder,
               bool never_overwrite, PlannedMember& item) {
  auto [it, fresh] = claims.try_emplace(item.path, Claim{folder, self});
  if (fresh) return;
  const Claim earlier = it->second;
  const std::string& earlier_name = items[earlier.item].shown;
  if (folder && earlier.folder) {
    // The same folder again, or one a file's path made: nothing to say.
  } else if (folder || earlier.folder) {
    item.action = PlanAction::kRefuse;
    item.clash = true;
    item.reason = folder ? "clash: " + earlier_name + " was written as a file of that name"
                         : "clash: a folder of that name comes from " + earlier_name;
  } else if (never_overwrite) {
    item.action = PlanAction::kKeepFirst;
    item.clash = true;
    item.reason = "clash: " + item.path + " is kept as written from " + earlier_name;
  } else {
    item.clash = true;
    item.reason = "clash: replaces " + item.path + " written from " + earlier_name;
    it->second.item = self;
  }
}

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& name, bool case_blind) {
  return ::fnmatch(pattern.c_str(), name.c_str(), case_blind ? FNM_CASEFOLD : 0) == 0;
}

Plan MakePlan(const Archive& archive, const NameConverter& names, const PlanOptions& options) {
  Plan plan;
  std::vector<bool> pattern_used(options.include.size(), false);
  Claims claims;
  claims.reserve(archive.members.size() * 2);

  for (std::size_t index = 0; index < archive.members.size(); ++index) {
    const Member& m = archive.members[index];
    HostName name = names.Convert(m);
    if (!Selected(m, name.path, options, pattern_used)) continue;

    PlannedMember item;
    item.member = index;
    item.shown = name.shown;
    const bool folder = m.is_folder();
    if (options.flat && folder) continue;  // -j makes nothing of a stored folder
    item.action = folder ? PlanAction::kMakeFolder : PlanAction::kWriteFile;
    item.reason = !name.refusal.empty() ? name.refusal : RefusalOfMember(m);
    if (!item.reason.empty()) {
      item.action = PlanAction::kRefuse;
      plan.items.push_back(std::move(item));
      continue;
    }
    item.path = name.path;
    if (options.flat) {
      const std::size_t slash = item.path.rfind('/');
      if (slash != std::string::npos) item.path.erase(0, slash + 1);
    }

    const std::size_t self = plan.items.size();
    if (ClaimFoldersOnTheWay(claims, plan.items, self, item))
      ClaimPath(claims, plan.items, self, folder, options.never_overwrite, item);
    plan.items.push_back(std::move(item));
  }
  for (std::size_t k = 0; k < options.include.size(); ++k)
    if (!pattern_used[k]) plan.unmatched_patterns.push_back(options.include[k]);
  return plan;
}

}  // namespace qv::host_zip
