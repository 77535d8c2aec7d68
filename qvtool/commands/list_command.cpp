// qvtool list: every matching member with its size, packed size, ratio,
// method (as its local header names it) and DOS date and time, and a
// totals line, from qvtool's own archive model (64-bit sizes and counts,
// ZIP64, archives behind a stub). A damaged member or one whose data
// overlaps another's is listed and named on standard error. An archive
// whose directory is gone is listed from its local headers (and fails).
// -v adds the CRC, the attributes, the encryption and the comments.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/commands/host_archive.h"
#include "qvtool/commands/list_format.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/host_names.h"
#include "qvtool/extract/member_decoder.h"
#include "qvtool/shared/archive_input.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

const char kListUsage[] =
    "usage: qvtool list [-v] [-O CHARSET] [-C] ARCHIVE [PATTERN...]\n"
    "\n"
    "Lists the members of ARCHIVE (a ZIP archive, also behind a\n"
    "self-extractor stub, or a scrambled data file) whose names match a\n"
    "PATTERN (unzip's rules, see qvtool extract --help; all without one):\n"
    "size, packed size, space saved, method, DOS date and time, name.\n"
    "Options may stand before ARCHIVE or after the patterns; after ARCHIVE,\n"
    "an argument that starts with - but is no option (-name) is a PATTERN,\n"
    "and so is every argument after --.\n"
    "\n"
    "  -v          verbose: also the CRC-32, the attributes (Unix mode or DOS\n"
    "              attributes), the encryption, member comments and the\n"
    "              archive comment\n"
    "  -O CHARSET  the code page of names without the UTF-8 flag (default CP437,\n"
    "              or UTF-8 for a Unix host's names that are UTF-8)\n"
    "  -C          patterns match without regard to case\n";

namespace {

// list's command line: the archive first among the operands, then the patterns.
struct ListLine {
  std::vector<std::string> operands;
  std::optional<std::string> charset;  // -O; none: CP437, or UTF-8 from a Unix host
  bool case_blind = false;             // -C
  bool verbose = false;                // -v
  bool help = false;                   // --help, -h
};

// Parses list's arguments (qvtool's shared rules: after ARCHIVE an argument
// that is no option is a pattern); UsageError for what list does not take.
ListLine ParseListLine(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"-v"}, {"-C"}, {"-O", true}};
  const CommandLine parsed = ParseCommandLine(args, kOptions, OperandRule::kArchiveThenPatterns);
  ListLine line;
  line.help = parsed.help;
  if (line.help) return line;
  for (const auto& [name, value] : parsed.options) {
    if (name == "-v") {
      line.verbose = true;
    } else if (name == "-C") {
      line.case_blind = true;
    } else if (name == "-O") {
      line.charset = value;
    }
  }
  line.operands = parsed.operands;
  if (line.operands.empty()) throw UsageError("list takes ARCHIVE and optional PATTERNs");
  return line;
}

// Whether the member is listed: every member without a pattern, else one
// that a pattern (operands[1..]) matches; each pattern that matches it is
// marked in `pattern_used`.
bool Chosen(const host_zip::Member& m, const host_zip::HostName& name, const ListLine& line,
            std::vector<bool>& pattern_used) {
  bool chosen = line.operands.size() == 1;
  for (std::size_t k = 1; k < line.operands.size(); ++k) {
    if (host_zip::MatchesPattern(line.operands[k], name.path + (m.is_folder() ? "/" : ""), line.case_blind) ||
        host_zip::MatchesPattern(line.operands[k], name.path, line.case_blind)) {
      pattern_used[k] = true;
      chosen = true;
    }
  }
  return chosen;
}

// The member's line (with -v, its long line and its comment) on standard output.
void PrintMember(const host_zip::Member& m, const host_zip::HostName& name, const host_zip::NameConverter& names,
                 bool verbose) {
  // The central entry's method: where the local header's disagrees, the
  // member is damaged, and said so by the caller.
  const std::uint16_t method = m.method;
  const std::string shown = name.shown + (m.is_folder() && !name.shown.ends_with('/') ? "/" : "");
  const std::string method_words = host_zip::MethodWords(method, m.extra());
  if (verbose) {
    std::printf("%s\n", VerboseMemberLine(m.uncompressed_size, m.compressed_size, method_words, m.dos_date_time,
                                          m.crc32, AttributesText(m.host_system, m.external_attributes, m.is_folder()),
                                          host_zip::EncryptionWords(m), shown)
                            .c_str());
    if (!m.comment().empty())
      std::printf("%s\n", CommentLines(names.ShownComment(m.comment(), names.TakenAsUtf8(m, m.comment()))).c_str());
  } else {
    std::printf("%s\n", MemberLine(m.uncompressed_size, m.compressed_size, method_words, m.dos_date_time, shown).c_str());
  }
}

// What is wrong with a listed member, empty when nothing is.
std::string MemberProblem(const host_zip::Member& m) {
  if (m.damage().empty() && m.overlapping) return "its data overlaps another member's or the directory (a zip bomb?)";
  return std::string(m.damage());
}

}  // namespace

int RunList(std::span<const std::string> args) {
  const ListLine line = ParseListLine(args);
  if (line.help) {
    std::fputs(kListUsage, stdout);
    return kExitOk;
  }
  const std::vector<std::string>& operands = line.operands;
  const std::string& archive_path = operands[0];

  if (line.charset && !host_zip::CharsetKnown(*line.charset))
    throw UsageError("-O: unknown character set " + *line.charset);
  ArchiveInput input(archive_path, ArchiveUse::Host());
  const host_zip::NameConverter names(
      line.charset, input.scrambled() ? platform::Cp437Glyphs::kMagazine : platform::Cp437Glyphs::kStandard);
  const HostArchive host = OpenHostArchive(input, archive_path, false);
  const host_zip::Archive& archive = host.archive;

  const bool verbose = line.verbose;
  std::printf("%s\n%s\n", verbose ? kVerboseListHeader : kListHeader, verbose ? kVerboseListRule : kListRule);
  std::vector<bool> pattern_used(operands.size(), false);
  std::uint64_t size_total = 0, packed_total = 0;
  long listed = 0;
  int status = host.damaged() ? kExitFailure : kExitOk;
  for (const host_zip::Member& m : archive.members) {
    const host_zip::HostName name = names.Convert(m);
    if (!Chosen(m, name, line, pattern_used)) continue;
    PrintMember(m, name, names, verbose);
    size_total += m.uncompressed_size;
    packed_total += m.compressed_size;
    ++listed;
    if (const std::string problem = MemberProblem(m); !problem.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "qvtool: %s: %s\n", name.shown.c_str(), problem.c_str());
      status = kExitFailure;
    }
  }
  if (verbose) {
    std::printf("%s\n%s\n", kVerboseListRule, VerboseTotalsLine(size_total, packed_total, listed).c_str());
    if (!archive.comment.empty())
      std::printf("Archive comment:\n%s\n", names.ShownComment(archive.comment, false).c_str());
  } else {
    std::printf("%s\n%s\n", kListRule, TotalsLine(size_total, packed_total, listed).c_str());
  }
  for (std::size_t k = 1; k < operands.size(); ++k) {
    if (pattern_used[k]) continue;
    std::fprintf(stderr, "qvtool: no member of %s matches %s\n", archive_path.c_str(), operands[k].c_str());
    status = kExitFailure;
  }
  return status;
}

}  // namespace qv::tools
