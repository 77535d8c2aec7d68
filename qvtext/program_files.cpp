// The reader's member extraction.
#include "qvtext/program_files.h"

#include <string>

#include "archive/archive.h"
#include "common/data_file.h"
#include "common/member_name.h"

namespace qv::qvtext {

static_assert(archive::kNameCapacity == 79, "the text reader links the 79-character build of the archive reader");
static_assert(sizeof(archive::ArchiveResult) == 2, "the text reader's archive results are 16-bit");

std::string ExtractMember(std::string_view member_name) {
  const std::string name = archive::ToZeroTerminated(member_name);
  // The result is not looked at: the caller opens the copy and meets its absence.
  (void)archive::ExtractFromArchive(common::kDataArchiveName, common::kWorkingDirectory, name.c_str());
  return common::WorkingCopyName(member_name);
}

}  // namespace qv::qvtext
