// Command dispatch, --help, --version and the messages of failed commands.
#include "qvtool/commands/qvtool.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "common/program_info.h"
#include "qvtool/commands/commands.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

constexpr char kUsage[] =
    "usage: qvtool COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "  list [-v] [-O CHARSET] ARCHIVE [PATTERN...] the members, with sizes, method and date\n"
    "  extract [-d DIR] [-jnoqC] [-O CHARSET] ARCHIVE [PATTERN...] [-x PATTERN...]\n"
    "                                            members into a folder\n"
    "  test [-P PASSWORD] ARCHIVE [PATTERN...]   decode every member, check its CRC\n"
    "  pack [--zip] [--method M] [--method-for GLOB=M] DIR OUT\n"
    "                                            a data file (or ZIP archive) from a folder\n"
    "  scramble [--key N|auto] IN OUT            XOR with the key, both ways\n"
    "  export [--format html|epub|text] ISSUE OUT  the issue as a web site, e-book or text\n"
    "  lint [--json] ISSUE                       what would trip either reader\n"
    "\n"
    "ARCHIVE may be a ZIP archive or a scrambled data file (quenvora.dat).\n"
    "qvtool COMMAND --help tells more; qvtool --version the version.\n";

struct Command {
  std::string_view name;
  int (*run)(std::span<const std::string>);
};

constexpr Command kCommands[] = {
    {"list", RunList},
    {"extract", RunExtract},
    {"test", RunTest},
    {"pack", RunPack},
    {"scramble", RunScramble},
    {"export", RunExport},
    {"lint", RunLint},
};

}  // namespace

int QvtoolMain(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string& name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::fputs(common::VersionText("qvtool").c_str(), stdout);
    return kExitOk;
  }
  archive::ResetArchiveReader();
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    try {
      return command.run(std::span<const std::string>(args).subspan(1));
    } catch (const UsageError& e) {
      std::fprintf(stderr, "qvtool %s: %s\nTry 'qvtool %s --help'.\n", name.c_str(), e.what(), name.c_str());
      return kExitUsage;
    } catch (const ToolError& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "qvtool: %s\n", e.what());
      return kExitFailure;
    }
  }
  std::fprintf(stderr, "qvtool: unknown command %s\n%s", name.c_str(), kUsage);
  return kExitUsage;
}

}  // namespace qv::tools
