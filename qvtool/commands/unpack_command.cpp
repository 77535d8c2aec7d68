// qvtool unpack: the command line of Unpack.
#include <cstdio>

#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/shared/tool_error.h"
#include "qvtool/unpack/unpack.h"

namespace qv::tools {

const char kUnpackUsage[] =
    "usage: qvtool unpack [--to-utf8] [--overwrite] ISSUE DIR\n"
    "\n"
    "Writes the members of ISSUE (a scrambled data file or a ZIP archive) into\n"
    "DIR as the files from which `qvtool pack DIR OUT` (with --to-utf8:\n"
    "`qvtool pack --from-utf8 DIR OUT`) packs the same members again: the same\n"
    "names (read as the readers read them, in code page 437), the same data.\n"
    "Each file carries its member's time and is read-only where the member is.\n"
    "\n"
    "  --to-utf8    the scripts, articles and qvtext.asc in UTF-8 with LF, to\n"
    "               edit; a byte that would not come back the same is refused\n"
    "               with its file, line and column\n"
    "  --overwrite  write into a DIR that is not empty (files of the same names\n"
    "               are replaced; pack takes the other files too)\n"
    "\n"
    "DIR is made when missing. A member that pack would store under another\n"
    "name, or whose data does not decode, is refused, and then nothing is\n"
    "written. pack chooses the methods (its --method options) and scrambles\n"
    "with its own key; what else it gives back otherwise (the order, folder\n"
    "entries, a time it cannot stamp again, hidden or system attributes) is\n"
    "noted on standard error. Every file is written below DIR, never through\n"
    "a symlink, under a temporary name until it is whole; the issue itself is\n"
    "never replaced.\n";

// The work is done by Unpack; this only parses and reports. If Unpack throws, neither the notes
// nor the summary line is printed.
int RunUnpack(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"--to-utf8"}, {"--overwrite"}};
  const CommandLine line = ParseCommandLine(args, kOptions);
  // Tested before the operands are counted, so help works without ISSUE and DIR.
  if (line.help) {
    std::fputs(kUnpackUsage, stdout);
    return kExitOk;
  }
  if (line.operands.size() != 2) throw UsageError("unpack takes ISSUE and DIR");
  // Both flags go in by position, so their order here must follow the members of UnpackOptions;
  // swapped, they would still compile.
  const UnpackOptions options{line.Has("--to-utf8"), line.Has("--overwrite")};
  // DIR is resolved against the current folder once, here, while the messages keep it as the user
  // typed it.
  const UnpackSummary summary = Unpack(line.operands[0], std::filesystem::absolute(line.operands[1]), options);
  // Notes go to standard error, so standard output carries just the summary line, and they leave
  // the exit status at kExitOk.
  for (const std::string& note : summary.notes) std::fprintf(stderr, "qvtool: note: %s\n", note.c_str());
  // With 1 file, none in UTF-8 and 2 folders, DIR given as "out" prints "out: 1 file (0 in UTF-8)
  // and 2 folders". The counts have to be long to match %ld.
  std::printf("%s: %ld file%s (%ld in UTF-8) and %ld folder%s\n", line.operands[1].c_str(), summary.files,
              summary.files == 1 ? "" : "s", summary.in_utf8, summary.folders, summary.folders == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace qv::tools
