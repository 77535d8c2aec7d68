// qvtool list: every matching member with its size, packed size, ratio,
// method (as its local header names it) and DOS date and time, and a
// totals line, from qvtool's own archive model (64-bit sizes and counts,
// ZIP64, archives behind a stub). A damaged member or one whose data
// overlaps another's is listed and named on standard error.
#include <cstdio>
#include <string>

#include "tools/archive_input.h"
#include "tools/commands.h"
#include "tools/host_zip/archive_model.h"
#include "tools/host_zip/extraction_plan.h"
#include "tools/host_zip/host_names.h"
#include "tools/list_format.h"
#include "tools/result_words.h"
#include "tools/tool_error.h"

namespace qv::tools {

const char kListUsage[] =
    "usage: qvtool list [-O CHARSET] [-C] ARCHIVE [PATTERN...]\n"
    "\n"
    "Lists the members of ARCHIVE (a ZIP archive, also behind a\n"
    "self-extractor stub, or a scrambled data file) whose names match a\n"
    "PATTERN (unzip's rules, see qvtool extract --help; all without one):\n"
    "size, packed size, space saved, method, DOS date and time, name.\n"
    "\n"
    "  -O CHARSET  the code page of names without the UTF-8 flag (default CP437)\n"
    "  -C          patterns match without regard to case\n";

int RunList(std::span<const std::string> args) {
  std::vector<std::string> operands;
  std::string charset = "CP437";
  bool case_blind = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kListUsage, stdout);
      return kExitOk;
    } else if (arg == "-C") {
      case_blind = true;
    } else if (arg.starts_with("-O")) {
      if (arg.size() > 2) {
        charset = arg.substr(2);
      } else if (i + 1 < args.size()) {
        charset = args[++i];
      } else {
        throw UsageError("-O needs a value");
      }
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (operands.empty()) throw UsageError("list takes ARCHIVE and optional PATTERNs");
  const std::string& archive_path = operands[0];

  if (!host_zip::CharsetKnown(charset)) throw UsageError("-O: unknown character set " + charset);
  ArchiveInput input(archive_path, ArchiveUse::kHost);
  const host_zip::NameConverter names(
      charset, input.scrambled() ? platform::Cp437Glyphs::kMagazine : platform::Cp437Glyphs::kStandard);
  auto opened = platform::File::OpenRead(input.host_path());
  if (!opened.ok()) throw ToolError("cannot open " + archive_path + ": " + DosErrorWords(opened.error));
  host_zip::Archive archive;
  try {
    archive = host_zip::ReadArchive(opened.value);
  } catch (const host_zip::ArchiveError& e) {
    throw ToolError(archive_path + ": " + e.what());
  }

  if (archive.skipped_prefix > 0) {
    std::fprintf(stderr, "qvtool: %s: %llu bytes before the archive skipped (a self-extractor stub?)\n",
                 archive_path.c_str(), static_cast<unsigned long long>(archive.skipped_prefix));
  }

  std::printf("%s\n%s\n", kListHeader, kListRule);
  std::vector<bool> pattern_used(operands.size(), false);
  std::uint64_t size_total = 0, packed_total = 0;
  long listed = 0;
  int status = kExitOk;
  for (const host_zip::Member& m : archive.members) {
    const host_zip::HostName name = names.Convert(m);
    bool chosen = operands.size() == 1;
    for (std::size_t k = 1; k < operands.size(); ++k) {
      if (host_zip::MatchesPattern(operands[k], name.path + (m.is_folder() ? "/" : ""), case_blind) ||
          host_zip::MatchesPattern(operands[k], name.path, case_blind)) {
        pattern_used[k] = true;
        chosen = true;
      }
    }
    if (!chosen) continue;
    // The local header decides the method; where it disagrees with the
    // central entry the member is damaged, and said so below.
    const std::uint16_t method = m.damage.empty() ? m.local_method : m.method;
    std::printf("%s\n", MemberLine(m.uncompressed_size, m.compressed_size, MethodName(method), m.dos_date_time,
                                   name.shown + (m.is_folder() && !name.shown.ends_with('/') ? "/" : ""))
                            .c_str());
    size_total += m.uncompressed_size;
    packed_total += m.compressed_size;
    ++listed;
    std::string problem = m.damage;
    if (problem.empty() && m.overlapping) problem = "its data overlaps another member's or the directory (a zip bomb?)";
    if (!problem.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "qvtool: %s: %s\n", name.shown.c_str(), problem.c_str());
      status = kExitFailure;
    }
  }
  std::printf("%s\n%s\n", kListRule, TotalsLine(size_total, packed_total, listed).c_str());
  for (std::size_t k = 1; k < operands.size(); ++k) {
    if (pattern_used[k]) continue;
    std::fprintf(stderr, "qvtool: no member of %s matches %s\n", archive_path.c_str(), operands[k].c_str());
    status = kExitFailure;
  }
  return status;
}

}  // namespace qv::tools
