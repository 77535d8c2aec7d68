// qvtool export: an issue as a web site, an e-book or plain text.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/export/export_folder.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/export/export_metadata.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

namespace {

constexpr char kFormatOption[] = "--format";
constexpr char kReadersOption[] = "--readers";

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
  std::string usage = "usage: qvtool export [--format " + FormatNames("|", "|") +
                      "] [--readers DIR] [--title VALUE ...] ISSUE OUT\n";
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
      "What the e-book and the web pages say of the issue, each from the first that\n"
      "gives it: these options, the file ISSUE.meta beside ISSUE (\"key: value\"\n"
      "lines in UTF-8, the keys the options' names, \"#\" starting a comment), the\n"
      "default in parentheses:\n";
  for (const MetadataField& field : kMetadataFields) {
    std::string option = "  " + std::string(field.option) + " VALUE";
    option.resize(std::max<std::size_t>(option.size() + 2, 22), ' ');
    usage += option + std::string(field.help) + "\n";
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
  std::vector<OptionSpec> options = {{kFormatOption, true}, {kReadersOption, true}};
  for (const MetadataField& field : kMetadataFields) options.push_back({field.option, true});
  const CommandLine line = ParseCommandLine(args, options);
  if (line.help) {
    std::fputs(ExportUsage().c_str(), stdout);
    return kExitOk;
  }
  if (line.operands.size() != 2) throw UsageError("export takes ISSUE and OUT");
  std::string name(kExportFormats[0].name);
  std::string readers;
  MetadataValues given;
  for (const auto& [option, value] : line.options) {
    if (option == kFormatOption) {
      name = value;
      continue;
    }
    if (option == kReadersOption) {
      readers = value;
      continue;
    }
    const auto* field = std::find_if(std::begin(kMetadataFields), std::end(kMetadataFields),
                                     [&](const MetadataField& f) { return f.option == option; });
    if (const std::string why = UnfitValue(option, field->check, value); !why.empty()) throw UsageError(why);
    given[static_cast<std::size_t>(field - std::begin(kMetadataFields))] = value;
  }
  const ExportFormat& format = FormatNamed(name);
  if (format.write_reader && readers.empty()) throw UsageError("--format reader needs --readers DIR");
  if (!format.write_reader && !readers.empty()) throw UsageError("--readers is for --format reader alone");
  const std::filesystem::path out = std::filesystem::absolute(line.operands[1]);
  const std::string& issue_path = line.operands[0];
  if (format.write_file) {
    InputIdentity(issue_path).RefuseAsOutput(out);
    InputIdentity(MetadataFileOf(issue_path)).RefuseAsOutput(out);
  }
  const IssueArchive issue(issue_path);
  ExportModel model = BuildExportModel(issue, issue_path);
  model.metadata = ResolveMetadata(given, issue_path, model.newest_dos_date_time);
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
