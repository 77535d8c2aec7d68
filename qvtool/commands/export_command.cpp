// qvtool export: an issue as a web site, an e-book or plain text.
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/export/export_folder.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

namespace {

// "html|epub|text", or with `last` "html, epub or text".
std::string FormatNames(std::string_view between, std::string_view last) {
  std::string names;
  for (const ExportFormat& format : kExportFormats) {
    if (!names.empty()) names += &format == std::end(kExportFormats) - 1 ? last : between;
    names += format.name;
  }
  return names;
}

std::string ExportUsage() {
  std::string usage =
      "usage: qvtool export [--format " + FormatNames("|", "|") + "] [--readers DIR] ISSUE OUT\n";
  usage +=
      "\n"
      "Writes the articles, pictures and files of ISSUE (a scrambled data file or\n"
      "a ZIP archive) as the graphical reader shows them: the contents of\n"
      "script.ss in its order, each article's lines as the reader's pager splits\n"
      "them, in pages of 25 lines, in the magazine's own font.\n"
      "\n";
  for (const ExportFormat& format : kExportFormats) {
    usage += "  --format ";
    usage += format.name;
    usage += "  ";
    usage += format.help;
  }
  usage +=
      "\n"
      "Everything is written below OUT, never through a symlink, each file under\n"
      "a temporary name until it is whole; the issue itself is never replaced.\n"
      "The folder formats list the files they wrote in OUT/.qvtool.export.list;\n"
      "an export into the same OUT removes the files of the list before it that\n"
      "it does not write again and that nobody changed since, and no other file.\n"
      "\n"
      "Entries whose member is missing or does not decode are named on standard\n"
      "error and left out; the exit status is then 1 (qvtool lint tells more).\n";
  return usage;
}

const ExportFormat& FormatNamed(const std::string& name) {
  for (const ExportFormat& format : kExportFormats)
    if (format.name == name) return format;
  throw UsageError("unknown format " + name + " (" + FormatNames(", ", " or ") + ")");
}

}  // namespace

int RunExport(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"--format", true}, {"--readers", true}};
  const CommandLine line = ParseCommandLine(args, kOptions);
  if (line.help) {
    std::fputs(ExportUsage().c_str(), stdout);
    return kExitOk;
  }
  if (line.operands.size() != 2) throw UsageError("export takes ISSUE and OUT");
  std::string name(kExportFormats[0].name);
  std::string readers;
  for (const auto& [option, value] : line.options) {
    if (option == "--format") {
      name = value;
    } else {
      readers = value;
    }
  }
  const ExportFormat& format = FormatNamed(name);
  if (format.write_reader && readers.empty()) throw UsageError("--format reader needs --readers DIR");
  if (!format.write_reader && !readers.empty()) throw UsageError("--readers is for --format reader alone");
  const std::filesystem::path out = std::filesystem::absolute(line.operands[1]);
  const std::string& issue_path = line.operands[0];
  if (format.write_file) InputIdentity(issue_path).RefuseAsOutput(out);
  const IssueArchive issue(issue_path);
  ExportModel model = BuildExportModel(issue);
  if (format.write_file) {
    format.write_file(model, out);
  } else if (format.write_reader) {
    const ReaderPage page = LoadReaderPage(readers, issue_path, out);
    ExportFolder folder(out, issue_path);
    format.write_reader(page, folder);
    for (std::string& left : folder.Finish()) model.warnings.push_back(std::move(left));
  } else {
    ExportFolder folder(out, issue_path);
    format.write_folder(model, folder);
    for (std::string& left : folder.Finish()) model.warnings.push_back(std::move(left));
  }
  for (const std::string& warning : model.warnings) std::fprintf(stderr, "qvtool: %s\n", warning.c_str());
  return model.warnings.empty() ? kExitOk : kExitFailure;
}

}  // namespace qv::tools
