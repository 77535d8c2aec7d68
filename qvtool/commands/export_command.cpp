// qvtool export: an issue as a web site, an e-book or plain text.
#include <cstdio>

#include "platform/unfinished_files.h"
#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/export/export_folder.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

const char kExportUsage[] =
    "usage: qvtool export [--format html|epub|text] ISSUE OUT\n"
    "\n"
    "Writes the articles, pictures and files of ISSUE (a scrambled data file or\n"
    "a ZIP archive) as the graphical reader shows them: the contents of\n"
    "script.ss in its order, each article's lines as the reader's pager splits\n"
    "them, in pages of 25 lines, in the magazine's own font.\n"
    "\n"
    "  --format html  (the default) a static web site in the folder OUT:\n"
    "                 index.html, one page per article, the pictures, the files\n"
    "  --format epub  an EPUB 3 e-book, the file OUT\n"
    "  --format text  one UTF-8 file per article and index.txt in the folder OUT\n"
    "\n"
    "Everything is written below OUT, never through a symlink, each file under\n"
    "a temporary name until it is whole; the issue itself is never replaced.\n"
    "The folder formats list the files they wrote in OUT/.qvtool.export.list;\n"
    "an export into the same OUT removes the files of the list before it that\n"
    "it does not write again and that nobody changed since, and no other file.\n"
    "\n"
    "Entries whose member is missing or does not decode are named on standard\n"
    "error and left out; the exit status is then 1 (qvtool lint tells more).\n";

int RunExport(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"--format", true}};
  const CommandLine line = ParseCommandLine(args, kOptions);
  if (line.help) {
    std::fputs(kExportUsage, stdout);
    return kExitOk;
  }
  if (line.operands.size() != 2) throw UsageError("export takes ISSUE and OUT");
  std::string format = "html";
  for (const auto& [name, value] : line.options) format = value;
  if (format != "html" && format != "epub" && format != "text") {
    throw UsageError("unknown format " + format + " (html, epub or text)");
  }
  platform::RemoveUnfinishedFilesOnSignal();  // the temporary being written goes with Ctrl-C
  const std::filesystem::path out = std::filesystem::absolute(line.operands[1]);
  const std::string& issue_path = line.operands[0];
  if (format == "epub") InputIdentity(issue_path).RefuseAsOutput(out);
  const IssueArchive issue(issue_path);
  ExportModel model = BuildExportModel(issue);
  if (format == "epub") {
    WriteEpub(model, out);
  } else {
    ExportFolder folder(out, issue_path);
    if (format == "html") {
      WriteWebSite(model, folder);
    } else {
      WriteTextFiles(model, folder);
    }
    for (std::string& left : folder.Finish()) model.warnings.push_back(std::move(left));
  }
  for (const std::string& warning : model.warnings) std::fprintf(stderr, "qvtool: %s\n", warning.c_str());
  return model.warnings.empty() ? kExitOk : kExitFailure;
}

}  // namespace qv::tools
