// The members of an extraction plan decoded without writing files:
// `qvtool test` (every member decoded and its CRC checked, nothing kept,
// one line each in unzip -t's shape) and `qvtool extract -p` (the members'
// bytes one after another to standard output, messages to standard error).
#pragma once

#include <string>

#include "platform/files.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/member_decoder.h"

namespace qv::tools {

enum class StreamUse { kTest, kStandardOutput };

struct StreamRequest {
  StreamUse use = StreamUse::kTest;
  std::string archive_name;  // as the user named it
  bool quiet = false;        // test: only the summary line and failures
  bool archive_damaged = false;  // its directory was unusable or its end record wrong: the summary says errors
  unsigned threads = 1;          // a large deflated member is decoded on this many
};

// The number of members that failed.
long StreamMembers(const StreamRequest& request, const host_zip::Archive& archive, platform::File& archive_file,
                   const host_zip::Plan& plan, const host_zip::PasswordSource& password);

}  // namespace qv::tools
