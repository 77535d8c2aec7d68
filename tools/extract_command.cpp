// qvtool extract: the members of an archive into a folder, with the rules
// of a Linux archiver (tools/host_zip): names as stored, UTF-8, ZIP64,
// archives behind a stub, no escape from the folder, clashes and bombs
// refused; every method and encryption qv_methods decodes. -p writes the
// members to standard output, `qvtool test` (-t) decodes and checks them.
// --reader=kernel|qvtext extracts exactly as that reader does.
//
// The command line has unzip's shape: options before the archive or after
// the patterns, -x (alone or the last letter of a group, as in -qx) taking
// every argument after it. After the archive, an argument that is no
// option (-name) is a pattern, as is every argument after --.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "platform/beneath.h"
#include "platform/unfinished_files.h"
#include "tools/archive_input.h"
#include "tools/commands.h"
#include "tools/host_archive.h"
#include "tools/host_zip/archive_model.h"
#include "tools/host_zip/extraction_plan.h"
#include "tools/host_zip/extractor.h"
#include "tools/host_zip/host_names.h"
#include "tools/extract_feedback.h"
#include "tools/member_streams.h"
#include "tools/reader_extract.h"
#include "tools/result_words.h"
#include "tools/run_password.h"
#include "tools/tool_error.h"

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
    "  -T N, --threads N  write up to N members at once (default: one a core;\n"
    "              what is shown and made is the same as with -T 1)\n"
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
  unsigned threads = 0;                 // -T; 0: one a usable core
};

unsigned ThreadCount(const std::string& text) {
  unsigned long n = 0;
  const bool digits = !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) n = std::stoul(text);
  if (n < 1 || n > kMostThreads) throw UsageError("-T takes a count of threads from 1 to " + std::to_string(kMostThreads));
  return static_cast<unsigned>(n);
}

// The letters ParseExtractLine takes: alone, and with a value (or, -x,
// the arguments after it).
constexpr std::string_view kFlagLetters = "jnoiqCpt";
constexpr std::string_view kValueLetters = "PdTOx";

// Whether `arg` (which starts with '-') is options: every letter one of
// ours, up to one that takes what follows.
bool IsOptionArgument(const std::string& arg) {
  if (arg.starts_with("--"))
    return arg == "--" || arg == "--help" || arg.starts_with("--reader") || arg == "--threads" ||
           arg.starts_with("--threads=");
  if (arg == "-h") return true;
  for (std::size_t k = 1; k < arg.size(); ++k) {
    if (kValueLetters.find(arg[k]) != std::string_view::npos) return true;
    if (kFlagLetters.find(arg[k]) == std::string_view::npos) return false;
  }
  return true;
}

ExtractLine ParseExtractLine(std::span<const std::string> args) {
  ExtractLine line;
  std::vector<std::string> operands;
  bool options_ended = false;
  auto value_of = [&](std::size_t& i, const std::string& arg, std::size_t at, const char* option) {
    if (arg.size() > at) return arg.substr(at);
    if (i + 1 >= args.size()) throw UsageError(std::string(option) + " needs a value");
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-' || (!operands.empty() && !IsOptionArgument(arg))) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg.starts_with("--reader")) {
      line.reader = arg.starts_with("--reader=") ? arg.substr(9) : value_of(i, "", 0, "--reader");
      if (line.reader != "kernel" && line.reader != "qvtext") throw UsageError("--reader takes kernel or qvtext");
    } else if (arg == "--threads" || arg.starts_with("--threads=")) {
      line.threads = ThreadCount(arg.size() > 9 ? arg.substr(10) : value_of(i, "", 0, "--threads"));
    } else if (arg.starts_with("--")) {
      throw UsageError("unknown option " + arg);
    } else {
      for (std::size_t k = 1; k < arg.size(); ++k) {
        switch (arg[k]) {
          case 'x':  // takes every argument after it: the last letter of a group
            if (k + 1 < arg.size()) throw UsageError("-x takes the arguments after it: it ends a group (" + arg + ")");
            line.excluded.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            if (line.excluded.empty()) throw UsageError("-x needs at least one PATTERN");
            i = args.size();
            break;
          case 'j': line.flat = true; break;
          case 'n': line.never_overwrite = true; line.interactive = false; break;
          case 'o': line.never_overwrite = false; line.interactive = false; break;
          case 'i': line.interactive = true; line.never_overwrite = false; break;
          case 'q': line.quiet = true; break;
          case 'C': line.case_blind = true; break;
          case 'p': line.to_stdout = true; break;
          case 't': line.test = true; break;
          case 'P': line.password = value_of(i, arg, k + 1, "-P"); k = arg.size(); break;
          case 'd': line.dir = value_of(i, arg, k + 1, "-d"); k = arg.size(); break;
          case 'T': line.threads = ThreadCount(value_of(i, arg, k + 1, "-T")); k = arg.size(); break;
          case 'O': line.charset = value_of(i, arg, k + 1, "-O"); line.charset_given = true; k = arg.size(); break;
          default: throw UsageError(std::string("unknown option -") + arg[k]);
        }
      }
    }
  }
  if (line.help) return line;
  if (operands.empty()) throw UsageError("extract needs an ARCHIVE");
  line.archive = operands[0];
  line.patterns.assign(operands.begin() + 1, operands.end());
  if (line.dir.empty()) throw UsageError("-d needs a folder");
  return line;
}

// The program that extracts as the text reader (qvtext_reader_main.cpp):
// beside qvtool in the build tree, in the readers' libexec folder when
// installed (QV_BIN_TO_LIBEXEC: that folder relative to qvtool's).
std::string TextReaderProgram() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const std::filesystem::path beside = folder / "qvtool-qvtext-reader";
  if (std::filesystem::exists(beside, ec)) return beside.string();
  return (folder / QV_BIN_TO_LIBEXEC / "qvtool-qvtext-reader").lexically_normal().string();
}

// The text reader's extraction runs in that program, in place of this one.
void RunTextReader(const ExtractLine& line) {
  const std::string helper = TextReaderProgram();
  std::vector<std::string> args = {helper};
  if (line.flat) args.push_back("-j");
  if (line.never_overwrite) args.push_back("-n");
  if (line.quiet) args.push_back("-q");
  args.insert(args.end(), {"-d", line.dir, "--", line.archive});
  if (!line.patterns.empty()) args.push_back(line.patterns[0]);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  ::execv(helper.c_str(), argv.data());
  throw ToolError("--reader=qvtext needs " + helper + ": " + std::strerror(errno));
}

int RunReader(const ExtractLine& line) {
  if (!line.excluded.empty() || line.case_blind || line.interactive || line.charset_given || line.patterns.size() > 1 ||
      line.to_stdout || line.test || line.password || line.threads > 0)
    throw UsageError("--reader takes -d, -j, -n, -q and one PATTERN by the reader's rules");
  if (line.reader == "qvtext") RunTextReader(line);  // returns only when it cannot run
  ReaderExtractRequest request;
  request.archive = line.archive;
  request.dir = line.dir;
  request.pattern = line.patterns.empty() ? "" : line.patterns[0];
  request.flat = line.flat;
  request.never_overwrite = line.never_overwrite;
  request.quiet = line.quiet;
  return RunReaderExtract(request);
}

int RunHostExtract(const ExtractLine& line) {
  if (!host_zip::CharsetKnown(line.charset)) throw UsageError("-O: unknown character set " + line.charset);
  if (line.to_stdout && line.test) throw UsageError("-p and -t do not go together");

  ArchiveInput input(line.archive, ArchiveUse::kHost);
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
                                host.damaged()};
    if (StreamMembers(request, archive, archive_file, plan, password.Source()) > 0) status = kExitFailure;
    return status;
  }

  platform::BeneathFolder target;
  if (const platform::BeneathError opened_dir = platform::BeneathFolder::Open(line.dir, true, target); !opened_dir.ok())
    throw ToolError("cannot use the folder " + line.dir + ": " + host_zip::HostErrorWords(opened_dir.host_errno));

  platform::RemoveUnfinishedFilesOnSignal();
  ExtractFeedback feedback(settings, archive, plan);
  host_zip::Reporter reporter = feedback.Reporter();
  reporter.password = password.Source();
  const unsigned threads = line.threads > 0 ? line.threads : host_zip::UsableCores();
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
