// qvtool extract: the members of an archive into a folder, with the rules
// of a Linux archiver (qvtool/extract): names as stored, UTF-8, ZIP64,
// archives behind a stub, no escape from the folder, clashes and bombs
// refused; every method and encryption qv_methods decodes. -p writes the
// members to standard output, `qvtool test` (-t) decodes and checks them.
// --reader=kernel|qvtext extracts exactly as that reader does.
//
// The command line has unzip's shape: options before the archive or after
// the patterns, -x (alone or the last letter of a group, as in -qx) taking
// every argument after it. After the archive, an argument that is no
// option (-name) is a pattern, as is every argument after --.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "platform/beneath.h"
#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/commands/extract_feedback.h"
#include "qvtool/commands/host_archive.h"
#include "qvtool/commands/member_streams.h"
#include "qvtool/commands/reader_extract.h"
#include "qvtool/commands/run_password.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/extract/host_error_words.h"
#include "qvtool/extract/host_names.h"
#include "qvtool/shared/archive_input.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

const char kExtractUsage[] =
    "usage: qvtool extract [OPTION...] ARCHIVE [PATTERN...] [-x PATTERN...]\n"
    "\n"
    "Extracts the members of ARCHIVE (a ZIP archive, also behind a\n"
    "self-extractor stub, or a scrambled data file) whose names match a\n"
    "PATTERN (all without one) into the current folder or DIR. Patterns are\n"
    "unzip's: * and ? also match '/', [...] a set; letters match in case.\n"
    "Options may stand before ARCHIVE or after the patterns; after ARCHIVE,\n"
    "an argument that starts with - but is no option (-name) is a PATTERN,\n"
    "and so is every argument after --.\n"
    "\n"
    "  -d DIR      extract into DIR (made when missing)\n"
    "  -j          flat: every file lands in DIR itself, without its folders\n"
    "  -n          never overwrite: existing files (and clashes) keep the first\n"
    "  -o          overwrite existing files (the default)\n"
    "  -i          ask on a terminal before replacing an existing file (without\n"
    "              one, existing files are kept, as with -n)\n"
    "  -q          quiet: only failures are shown\n"
    "  -O CHARSET  the code page of names without the UTF-8 flag (default CP437,\n"
    "              or UTF-8 for a Unix host's names that are UTF-8; Hungarian DOS\n"
    "              archives are often CP852)\n"
    "  -C          patterns match without regard to case\n"
    "  -p          the members' bytes to standard output, nothing on disk\n"
    "  -t          test: decode every member and check its CRC (qvtool test)\n"
    "  -P PASSWORD the password of encrypted members (other users may see it\n"
    "              in the process list: without -P it is asked for on the terminal)\n"
    "  -T N, --threads N  write up to N members at once, and decode a large\n"
    "              deflated or bzip2 member on N threads (default: one a core,\n"
    "              at most 8 for each folder files go to; what is shown and\n"
    "              made is the same as with -T 1)\n"
    "  -x PATTERN...  leave out the members these match\n"
    "  --reader=kernel|qvtext  extract exactly as that reader does (its name\n"
    "              capacity, names, methods and result codes; one PATTERN by\n"
    "              its rules)\n"
    "\n"
    "Exit status 0 when everything asked for was written (or skipped with -n),\n"
    "1 when any member failed, clashed or was refused, or the archive is cut\n"
    "short, 2 for a usage error.\n";

// More would only hold more memory (a worker's buffers, about 0.4 MiB).
constexpr unsigned long kMostThreads = 256;

const char kTestUsage[] =
    "usage: qvtool test [-q] [-P PASSWORD] [-C] [-O CHARSET] ARCHIVE [PATTERN...] [-x PATTERN...]\n"
    "\n"
    "Decodes every member of ARCHIVE whose name matches a PATTERN (all without\n"
    "one) and checks its CRC and size; nothing is written. One line a member\n"
    "(\"OK\" or what is wrong), and a last line that says whether any error was\n"
    "found. Options as for qvtool extract.\n"
    "\n"
    "Exit status 0 when every member is sound, 1 for any damage (or a cut\n"
    "archive, or a wrong password), 2 for a usage error.\n";

namespace {

struct ExtractLine {
  std::string archive;
  std::vector<std::string> patterns;
  std::vector<std::string> excluded;
  std::string dir = ".";
  std::string charset = "CP437";
  std::string reader;  // empty: qvtool's own extraction
  bool flat = false;
  bool never_overwrite = false;
  bool interactive = false;  // -i
  bool quiet = false;
  bool case_blind = false;
  bool help = false;
  bool charset_given = false;
  bool to_stdout = false;  // -p
  bool test = false;       // -t
  std::optional<std::string> password;  // -P
  unsigned threads = 0;                 // -T; 0: GainfulThreads
};

unsigned ThreadCount(const std::string& text) {
  unsigned long n = 0;
  const bool digits = !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) n = std::stoul(text);
  if (n < 1 || n > kMostThreads) throw UsageError("-T takes a count of threads from 1 to " + std::to_string(kMostThreads));
  return static_cast<unsigned>(n);
}

// The options of extract and test.
constexpr OptionSpec kExtractOptions[] = {
    {"-j"}, {"-n"}, {"-o"}, {"-i"}, {"-q"}, {"-C"}, {"-p"}, {"-t"}, {"-P", true}, {"-d", true}, {"-T", true},
    {"-O", true}, {"-x", false, true}, {"--reader", true}, {"--threads", true}};

ExtractLine ParseExtractLine(std::span<const std::string> args) {
  const CommandLine parsed = ParseCommandLine(args, kExtractOptions, OperandRule::kArchiveThenPatterns);
  ExtractLine line;
  line.help = parsed.help;
  for (const auto& [name, value] : parsed.options) {
    if (name == "-x") {
      line.excluded.push_back(value);
    } else if (name == "-j") {
      line.flat = true;
    } else if (name == "-n" || name == "-o" || name == "-i") {
      line.never_overwrite = name == "-n";
      line.interactive = name == "-i";
    } else if (name == "-q") {
      line.quiet = true;
    } else if (name == "-C") {
      line.case_blind = true;
    } else if (name == "-p") {
      line.to_stdout = true;
    } else if (name == "-t") {
      line.test = true;
    } else if (name == "-P") {
      line.password = value;
    } else if (name == "-d") {
      line.dir = value;
    } else if (name == "-T" || name == "--threads") {
      line.threads = ThreadCount(value);
    } else if (name == "-O") {
      line.charset = value;
      line.charset_given = true;
    } else if (name == "--reader") {
      if (value != "kernel" && value != "qvtext") throw UsageError("--reader takes kernel or qvtext");
      line.reader = value;
    }
  }
  const std::vector<std::string>& operands = parsed.operands;
  if (line.help) return line;
  if (operands.empty()) throw UsageError("extract needs an ARCHIVE");
  line.archive = operands[0];
  line.patterns.assign(operands.begin() + 1, operands.end());
  if (line.dir.empty()) throw UsageError("-d needs a folder");
  return line;
}

int RunReader(const ExtractLine& line) {
  if (!line.excluded.empty() || line.case_blind || line.interactive || line.charset_given || line.patterns.size() > 1 ||
      line.to_stdout || line.test || line.password || line.threads > 0)
    throw UsageError("--reader takes -d, -j, -n, -q and one PATTERN by the reader's rules");
  ReaderExtractRequest request;
  request.archive = line.archive;
  request.dir = line.dir;
  request.pattern = line.patterns.empty() ? "" : line.patterns[0];
  request.flat = line.flat;
  request.never_overwrite = line.never_overwrite;
  request.quiet = line.quiet;
  return line.reader == "qvtext" ? cap79::RunReaderExtract(request) : cap259::RunReaderExtract(request);
}

int RunHostExtract(const ExtractLine& line) {
  if (!host_zip::CharsetKnown(line.charset)) throw UsageError("-O: unknown character set " + line.charset);
  if (line.to_stdout && line.test) throw UsageError("-p and -t do not go together");

  ArchiveInput input(line.archive, ArchiveUse::Host());
  const host_zip::NameConverter names(line.charset_given ? std::optional(line.charset) : std::nullopt,
                                      input.scrambled() ? platform::Cp437Glyphs::kMagazine
                                                        : platform::Cp437Glyphs::kStandard);
  HostArchive host = OpenHostArchive(input, line.archive, line.quiet || line.to_stdout);
  const host_zip::Archive& archive = host.archive;
  platform::File& archive_file = host.file;
  RunPassword password(line.password);

  const FeedbackSettings settings = SettingsForThisProcess(line.quiet, line.interactive);
  const bool never_overwrite = line.never_overwrite || (line.interactive && !settings.ask);
  if (line.interactive && !settings.ask && !line.never_overwrite && !line.quiet)
    std::fputs("qvtool: -i: no terminal to ask on: existing files are kept, as with -n\n", stderr);
  host_zip::PlanOptions options;
  options.include = line.patterns;
  options.exclude = line.excluded;
  options.case_blind = line.case_blind;
  options.flat = line.flat;
  options.never_overwrite = never_overwrite;
  const host_zip::Plan plan = host_zip::MakePlan(archive, names, options);
  int status = host.damaged() ? kExitFailure : kExitOk;
  for (const std::string& pattern : plan.unmatched_patterns) {
    std::fprintf(stderr, "qvtool: no member of %s matches %s\n", line.archive.c_str(), pattern.c_str());
    status = kExitFailure;
  }

  if (line.to_stdout || line.test) {
    const StreamRequest request{line.test ? StreamUse::kTest : StreamUse::kStandardOutput, line.archive, line.quiet,
                                host.damaged(), line.threads > 0 ? line.threads : host_zip::UsableCores()};
    if (StreamMembers(request, archive, archive_file, plan, password.Source()) > 0) status = kExitFailure;
    return status;
  }

  platform::BeneathFolder target;
  if (const platform::BeneathError opened_dir = platform::BeneathFolder::Open(line.dir, true, target); !opened_dir.ok())
    throw ToolError("cannot use the folder " + line.dir + ": " + host_zip::HostErrorWords(opened_dir.host_errno));

  ExtractFeedback feedback(settings, archive, plan);
  host_zip::Reporter reporter = feedback.Reporter();
  reporter.password = password.Source();
  const unsigned threads = line.threads > 0 ? line.threads : host_zip::GainfulThreads(plan);
  const host_zip::ExtractCounts counts =
      host_zip::RunPlan(archive, archive_file, plan, target, never_overwrite, reporter, threads);
  feedback.End();

  if (counts.failed > 0) {
    const long total = static_cast<long>(plan.items.size());
    std::fprintf(stderr, "qvtool: %ld of %ld member%s failed, clashed or were refused\n", counts.failed, total,
                 total == 1 ? "" : "s");
    status = kExitFailure;
  }
  return status;
}

}  // namespace

int RunExtract(std::span<const std::string> args) {
  const ExtractLine line = ParseExtractLine(args);
  if (line.help) {
    std::fputs(line.test ? kTestUsage : kExtractUsage, stdout);
    return kExitOk;
  }
  if (!line.reader.empty()) return RunReader(line);
  return RunHostExtract(line);
}

int RunTest(std::span<const std::string> args) {
  ExtractLine line = ParseExtractLine(args);
  line.test = true;
  if (line.help) {
    std::fputs(kTestUsage, stdout);
    return kExitOk;
  }
  if (!line.reader.empty() || line.to_stdout) throw UsageError("test takes no --reader and no -p");
  return RunHostExtract(line);
}

}  // namespace qv::tools
