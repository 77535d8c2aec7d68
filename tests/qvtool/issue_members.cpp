// Reading every member of an issue through qvtool's IssueArchive.
#include "issue_members.h"

#include "qvtool/issue/issue_archive.h"

namespace qv::test {

std::map<std::string, Bytes> IssueMembers(const std::string& path) {
  const tools::IssueArchive issue(path);
  std::map<std::string, Bytes> members;
  for (const tools::IssueMember& m : issue.members()) {
    if (!m.is_directory) members[m.name] = issue.Read(m.name).value();
  }
  return members;
}

}  // namespace qv::test
