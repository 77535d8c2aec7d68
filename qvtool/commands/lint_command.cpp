// qvtool lint: the checks of qvtool/lint/lint.h on the command line.
#include <cstdio>

#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/lint/lint.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

const char kLintUsage[] =
    "usage: qvtool lint [--json] ISSUE\n"
    "\n"
    "Checks ISSUE (a scrambled data file or a ZIP archive) for everything that\n"
    "would make kernel or qvtext stop, show something wrong or lose data:\n"
    "malformed script lines, unknown kinds, more than 500 entries, missing or\n"
    "unsafe member names, pictures and skin members that do not decode or have\n"
    "the wrong size, the font's size, scripts and articles past the readers'\n"
    "limits, lines the readers cut, join (line ends of LF alone) or drop (no\n"
    "last line end, byte 26), members the archive reader refuses. One line per\n"
    "fault: FILE[:LINE]: READER: PROBLEM; EFFECT.\n"
    "\n"
    "  --json  the findings as one JSON object: {\"clean\": BOOL, \"findings\": [...]},\n"
    "          ({\"clean\": false, \"error\": MESSAGE, ...} when ISSUE cannot be read)\n"
    "\n"
    "Exit status 0 for a clean issue, 1 when something was found or the issue\n"
    "cannot be read.\n";

int RunLint(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"--json"}};
  const CommandLine line = ParseCommandLine(args, kOptions);
  // Comes before the operand check, so that --help works without ISSUE.
  if (line.help) {
    std::fputs(kLintUsage, stdout);
    return kExitOk;
  }
  // Usage errors are thrown outside the try block below, so they give no JSON even with --json.
  if (line.operands.size() != 1) throw UsageError("lint takes ISSUE");
  const bool json = line.Has("--json");
  std::vector<LintFinding> findings;
  try {
    // The IssueArchive is a temporary that ends with this statement, so findings must not point
    // into it.
    findings = LintIssue(IssueArchive(line.operands[0]));
  } catch (const ToolError& e) {
    // A tool reading the JSON gets the failure as JSON too; the message
    // goes to standard error as always.
    if (json) std::fputs(FailureJson(e.what()).c_str(), stdout);
    // Passes the same exception on to the caller; the output below is reached only when the issue
    // could be read, so standard output never gets two JSON objects.
    throw;
  }
  if (json) {
    // Printed for an empty list as well, so a program reading the output gets an object either
    // way; in text form a clean issue prints nothing.
    std::fputs(FindingsJson(findings).c_str(), stdout);
  } else {
    for (const LintFinding& finding : findings) std::printf("%s\n", FindingText(finding).c_str());
  }
  // The status depends on the findings alone and is the same with and without --json.
  return findings.empty() ? kExitOk : kExitFailure;
}

}  // namespace qv::tools
