// Command dispatch, --help, --version and the messages of failed commands.
#include "qvtool/commands/qvtool.h"

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "common/program_info.h"
#include "platform/unfinished_files.h"
#include "qvtool/commands/commands.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

// qvtool's own usage: every command's lines between a head and a tail.
std::string Usage() {
  std::string usage = "usage: qvtool COMMAND [OPTIONS] ARGUMENTS\n\n";
  for (const Command& command : kCommands) usage += command.summary;
  usage +=
      "\n"
      "ARCHIVE may be a ZIP archive or a scrambled data file (quenvora.dat).\n"
      "qvtool COMMAND --help tells more; qvtool --version the version.\n";
  return usage;
}

}  // namespace

int QvtoolMain(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(Usage().c_str(), stderr);
    return kExitUsage;
  }
  const std::string& name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(Usage().c_str(), stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::fputs(common::VersionText("qvtool").c_str(), stdout);
    return kExitOk;
  }
  archive::ResetArchiveReader();
  // Before any thread starts: a file any command is writing (a member, a
  // temporary, OUT) goes with Ctrl-C, SIGTERM or SIGHUP.
  platform::RemoveUnfinishedFilesOnSignal();
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    int status = kExitFailure;
    try {
      status = command.run(std::span<const std::string>(args).subspan(1));
    } catch (const UsageError& e) {
      std::fprintf(stderr, "qvtool %s: %s\nTry 'qvtool %s --help'.\n", name.c_str(), e.what(), name.c_str());
      status = kExitUsage;
    } catch (const ToolError& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "qvtool: %s\n", e.what());
    }
    // A command cut short by a signal ends by the signal, not by what the
    // cut left it to say.
    platform::AwaitTheSignalsEnd();
    return status;
  }
  std::fprintf(stderr, "qvtool: unknown command %s\n%s", name.c_str(), Usage().c_str());
  return kExitUsage;
}

}  // namespace qv::tools
