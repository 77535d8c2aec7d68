// qvtool export: an issue as a web site, an e-book or plain text.
#include <cstdio>

#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/export_formats.h"
#include "tools/issue_archive.h"
#include "tools/tool_error.h"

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
  const std::filesystem::path out = std::filesystem::absolute(line.operands[1]);
  const IssueArchive issue(line.operands[0]);
  const ExportModel model = BuildExportModel(issue);
  if (format == "html") {
    WriteWebSite(model, out);
  } else if (format == "epub") {
    WriteEpub(model, out);
  } else {
    WriteTextFiles(model, out);
  }
  for (const std::string& warning : model.warnings) std::fprintf(stderr, "qvtool: %s\n", warning.c_str());
  return model.warnings.empty() ? kExitOk : kExitFailure;
}

}  // namespace qv::tools
