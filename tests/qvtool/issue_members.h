// The members of an issue by name, as the reader extracts them.
#pragma once

#include <map>
#include <string>

#include "tests/support/zip_builder.h"

namespace qv::test {

std::map<std::string, Bytes> IssueMembers(const std::string& path);

}  // namespace qv::test
