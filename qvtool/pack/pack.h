// qvtool pack: a ZIP archive, or a scrambled data file, from the files of a
// folder. Members in byte order of their names (relative, '/' between
// folders, a folder's own entry ending in '/'), DOS time stamps from the
// modification times, each member in the method its rule names (stored
// instead where the default method would make it grow). A ZIP archive is
// written as a Linux zip tool writes it (UTF-8 names, modes, times); a data
// file for the readers as MS-DOS wrote it (code page 437 names). An output
// that is one of the inputs (qvtool/shared/input_identity.h) is refused. The same
// folder always gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/data_file.h"
#include "qvtool/pack/implode_encoder.h"
#include "qvtool/pack/member_encoder.h"

namespace qv::tools {

struct MethodRule {
  std::string glob;  // fnmatch pattern, letters without regard to case
  PackMethod method;
};

struct PackOptions {
  bool plain_zip = false;  // else a scrambled data file
  std::uint8_t key = common::kScrambleKey;
  PackMethod method = PackMethod::kDeflate;
  std::vector<MethodRule> rules;  // the first that matches a file wins over `method`
  ImplodeOptions implode;
};

struct PackSummary {
  long members = 0;
  std::uint64_t size = 0;    // uncompressed bytes
  std::uint64_t packed = 0;  // bytes of member data in the archive
  std::uint64_t archive_bytes = 0;
};

// The rule for the member of that stored name: a rule's glob without '/'
// is matched against the last part of the name, one with '/' against the
// whole name; nullptr when none matches.
const MethodRule* RuleFor(std::string_view stored_name, const PackOptions& options);
// The method of the matching rule, else the default method.
PackMethod MethodFor(std::string_view stored_name, const PackOptions& options);

// A host name (UTF-8) in code page 437 for a data file, with the magazine's
// ő and ű at 0x93 and 0x96; nullopt when a character has no place there.
std::optional<std::string> Cp437Name(std::string_view utf8);

// Throws ToolError. OUT is written under a temporary name and put in place
// once whole (qvtool/shared/output_file.h): a failure leaves what stood there.
PackSummary Pack(const std::filesystem::path& dir, const std::string& out, const PackOptions& options);

}  // namespace qv::tools
