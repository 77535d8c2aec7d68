// Selection, host names and clashes. Every output path (and every folder a
// path needs) is kept in one hash table, so a plan of n members costs O(n)
// lookups, whatever the folder sizes. The table holds no text: a claim is
// the item that made it and the length of the prefix of that item's path
// it claims, 12 bytes a slot (a map of strings took about 130 a path).
#include "qvtool/extract/extraction_plan.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace qv::host_zip {
namespace {

// Every output path, and every folder a path needs, by the plan item that
// claimed it first: open addressing with linear probing, at most three
// slots in four used, a hash's home slot
// the hash modulo the table's size.
class Claims {
 public:
  class Claim {
   public:
    std::size_t item() const { return item_; }  // the item that claimed it
    bool folder() const { return (hash_ & 1) != 0; }
    // A later item of the same path takes the claim over.
    void TakeOver(std::size_t item) { item_ = static_cast<std::uint32_t>(item); }

   private:
    friend class Claims;
    std::uint32_t item_ = 0;  // its path begins with the text claimed
    std::uint32_t length_ = kFree;  // of that text
    std::uint32_t hash_ = 0;  // of that text, its low bits, the lowest replaced by the folder flag
  };

  Claims(const std::vector<PlannedMember>& items, std::size_t expected) : items_(items) {
    // An item's index is held in 32 bits (a path's length is at most a few
    // times a stored name's 65535 bytes).
    if (expected >= UINT32_MAX) throw std::length_error("more members than a plan holds");
    slots_.resize(std::max<std::size_t>(16, expected + expected / 2));
  }

  // The claim on `path`, a prefix of the path of `item` (already in the
  // plan): made for it when there was none (true), else the earlier one
  // (false).
  std::pair<Claim*, bool> TryClaim(std::string_view path, std::size_t item, bool folder) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    const std::size_t hash = std::hash<std::string_view>{}(path);
    const std::uint32_t tag = (static_cast<std::uint32_t>(hash) & ~1u) | (folder ? 1u : 0u);
    for (std::size_t at = Home(hash);; at = Next(at)) {
      Claim& slot = slots_[at];
      if (slot.length_ == kFree) {
        ++used_;
        slot.item_ = static_cast<std::uint32_t>(item);
        slot.length_ = static_cast<std::uint32_t>(path.size());
        slot.hash_ = tag;
        return {&slot, true};
      }
      if (((slot.hash_ ^ tag) & ~1u) == 0 && TextOf(slot) == path) return {&slot, false};
    }
  }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;

  std::size_t Home(std::size_t hash) const { return hash % slots_.size(); }
  std::size_t Next(std::size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }

  // The claimed text, from the item that made the claim or took it over
  // (whose path begins with the same text).
  std::string_view TextOf(const Claim& slot) const {
    return items_[slot.item_].path().substr(0, slot.length_);
  }

  void Grow() {
    std::vector<Claim> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Claim& slot : old) {
      if (slot.length_ == kFree) continue;
      std::size_t at = Home(std::hash<std::string_view>{}(TextOf(slot)));
      while (slots_[at].length_ != kFree) at = Next(at);
      slots_[at] = slot;
    }
  }

  const std::vector<PlannedMember>& items_;
  std::vector<Claim> slots_;
  std::size_t used_ = 0;
};

std::string RefusalOfMember(const Member& m) {
  if (!m.damage().empty()) return std::string(m.damage());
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
bool ClaimFoldersOnTheWay(Claims& claims, Plan& plan, std::size_t self) {
  PlannedMember& item = plan.items[self];
  const std::string_view path = item.path();
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    const std::string_view folder = path.substr(0, slash);
    const auto [earlier, fresh] = claims.TryClaim(folder, self, true);
    if (!fresh && !earlier->folder()) {
      item.action = PlanAction::kRefuse;
      item.clash = true;
      item.SetReason(plan.texts, "clash: " + std::string(plan.items[earlier->item()].shown()) +
                                     " was written as a file where its folder " + std::string(folder) + "/ must be");
      return false;
    }
  }
  return true;
}

// Claims the item's own path for the item `self`. Where an earlier item
// claimed it: the same folder again says nothing; a file against a folder
// is refused; of two files the first is kept (-n) or the later replaces it
// and takes the claim over.
void ClaimPath(Claims& claims, Plan& plan, std::size_t self, bool folder, bool never_overwrite) {
  PlannedMember& item = plan.items[self];
  const auto [claim, fresh] = claims.TryClaim(item.path(), self, folder);
  if (fresh) return;
  const std::string earlier_name(plan.items[claim->item()].shown());
  const std::string path(item.path());
  if (folder && claim->folder()) {
    // The same folder again, or one a file's path made: nothing to say.
  } else if (folder || claim->folder()) {
    item.action = PlanAction::kRefuse;
    item.clash = true;
    item.SetReason(plan.texts, folder ? "clash: " + earlier_name + " was written as a file of that name"
                                      : "clash: a folder of that name comes from " + earlier_name);
  } else if (never_overwrite) {
    item.action = PlanAction::kKeepFirst;
    item.clash = true;
    item.SetReason(plan.texts, "clash: " + path + " is kept as written from " + earlier_name);
  } else {
    item.clash = true;
    item.SetReason(plan.texts, "clash: replaces " + path + " written from " + earlier_name);
    claim->TakeOver(self);
  }
}

}  // namespace

void PlannedMember::SetNames(TextStore& store, std::string_view path, std::string_view shown) {
  shown_is_path_ = shown == path;
  texts_ = store.Keep(shown_is_path_ ? std::string(path) : std::string(path).append(shown)).data();
  path_length_ = static_cast<std::uint32_t>(path.size());
  shown_length_ = static_cast<std::uint32_t>(shown.size());
}

bool MatchesPattern(const std::string& pattern, const std::string& name, bool case_blind) {
  return ::fnmatch(pattern.c_str(), name.c_str(), case_blind ? FNM_CASEFOLD : 0) == 0;
}

Plan MakePlan(const Archive& archive, const NameConverter& names, const PlanOptions& options) {
  Plan plan;
  plan.items.reserve(archive.members.size());
  std::vector<bool> pattern_used(options.include.size(), false);
  Claims claims(plan.items, archive.members.size());

  for (std::size_t index = 0; index < archive.members.size(); ++index) {
    const Member& m = archive.members[index];
    HostName name = names.Convert(m);
    if (!Selected(m, name.path, options, pattern_used)) continue;

    const bool folder = m.is_folder();
    if (options.flat && folder) continue;  // -j makes nothing of a stored folder
    PlannedMember& item = plan.items.emplace_back();
    item.member = static_cast<std::uint32_t>(index);  // fewer than 2^32: see Claims
    item.action = folder ? PlanAction::kMakeFolder : PlanAction::kWriteFile;
    const std::string refusal = !name.refusal.empty() ? name.refusal : RefusalOfMember(m);
    if (!refusal.empty()) {
      item.action = PlanAction::kRefuse;
      item.SetNames(plan.texts, {}, name.shown);
      item.SetReason(plan.texts, refusal);
      continue;
    }
    std::string_view path = name.path;
    if (options.flat) {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    }
    item.SetNames(plan.texts, path, name.shown);

    // In the plan before it claims: a claim reads its text from the path.
    const std::size_t self = plan.items.size() - 1;
    if (ClaimFoldersOnTheWay(claims, plan, self)) ClaimPath(claims, plan, self, folder, options.never_overwrite);
  }
  for (std::size_t k = 0; k < options.include.size(); ++k)
    if (!pattern_used[k]) plan.unmatched_patterns.push_back(options.include[k]);
  return plan;
}

}  // namespace qv::host_zip
