// The plan's clashes, found through its table of claimed paths: two files
// of one path (the latest replaces, and names the one it replaces), a file
// where a folder must be and a folder where a file was, also once the
// table has grown to hold thousands of claims; and the workers a plan
// gains from, by the folders its files go to.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/extract/host_names.h"

namespace qv::host_zip {
namespace {

Archive ArchiveOf(const std::vector<std::string>& names) {
  Archive archive;
  for (const std::string& name : names) {
    Member m;
    m.SetTexts(archive.texts, name, {}, {}, std::nullopt);
    m.host_system = 3;  // Unix: an ASCII name is taken as it stands
    archive.members.push_back(std::move(m));
  }
  return archive;
}

Plan PlanOf(const std::vector<std::string>& names) {
  const NameConverter converter(std::nullopt, platform::Cp437Glyphs::kStandard);
  return MakePlan(ArchiveOf(names), converter, {});
}

// The plan's reason for each member, "" for none.
std::vector<std::string> Reasons(const std::vector<std::string>& names) {
  const Plan plan = PlanOf(names);
  std::vector<std::string> reasons;
  for (const PlannedMember& item : plan.items) reasons.emplace_back(item.reason());
  return reasons;
}

TEST(ExtractionPlanTest, ClashesNameTheMemberTheyMeet) {
  EXPECT_EQ(Reasons({"x", "./x", ".//x"}),
            (std::vector<std::string>{"", "clash: replaces x written from x", "clash: replaces x written from ./x"}));
  EXPECT_EQ(Reasons({"f", "f/g"}), (std::vector<std::string>{"", "clash: f was written as a file where its folder f/ must be"}));
  EXPECT_EQ(Reasons({"d/e", "d"}), (std::vector<std::string>{"", "clash: a folder of that name comes from d/e"}));
  EXPECT_EQ(Reasons({"e", "e/"}), (std::vector<std::string>{"", "clash: e was written as a file of that name"}));
  EXPECT_EQ(Reasons({"s/", "s/t", "s/"}), (std::vector<std::string>{"", "", ""}));
}

TEST(ExtractionPlanTest, ThousandsOfFoldersKeepTheirClaims) {
  std::vector<std::string> names;
  constexpr int kMembers = 3000;  // three claims each
  for (int n = 0; n < kMembers; ++n) names.push_back("d" + std::to_string(n) + "/e" + std::to_string(n) + "/f");
  names.push_back("d7/e7/f");
  names.push_back("d9");
  names.push_back("d11/e11/f/g");
  const std::vector<std::string> reasons = Reasons(names);
  ASSERT_EQ(reasons.size(), names.size());
  for (int n = 0; n < kMembers; ++n) ASSERT_EQ(reasons[n], "") << names[n];
  EXPECT_EQ(reasons[kMembers], "clash: replaces d7/e7/f written from d7/e7/f");
  EXPECT_EQ(reasons[kMembers + 1], "clash: a folder of that name comes from d9/e9/f");
  EXPECT_EQ(reasons[kMembers + 2], "clash: d11/e11/f was written as a file where its folder d11/e11/f/ must be");
}

TEST(ExtractionPlanTest, WorkersGoEightToAFolderOfFiles) {
  const auto up_to_the_cores = [](unsigned n) { return std::min(n, UsableCores()); };
  // Stored folders, refused members and the folders on the way count for nothing.
  EXPECT_EQ(GainfulThreads(PlanOf({"a/", "b/", "../c", "x/y/z"})), up_to_the_cores(kWorkersAFolder));
  EXPECT_EQ(GainfulThreads(PlanOf({"x/1", "x/2", "y/1", "x/3", "1"})), up_to_the_cores(3 * kWorkersAFolder));
  EXPECT_EQ(GainfulThreads(PlanOf({"a/"})), 1u);
}

}  // namespace
}  // namespace qv::host_zip
