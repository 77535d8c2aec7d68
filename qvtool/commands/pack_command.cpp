// qvtool pack: the command line of Pack.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/pack/pack.h"
#include "qvtool/pack/utf8_tree.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

const char kPackUsage[] =
    "usage: qvtool pack [--zip] [--from-utf8] [--method METHOD] [--method-for GLOB=METHOD ...]\n"
    "                   [--implode-dictionary 4k|8k] [--implode-literals auto|yes|no]\n"
    "                   DIR OUT\n"
    "\n"
    "Packs the files and folders below DIR into OUT: a scrambled data file\n"
    "(the issue's quenvora.dat), or with --zip a plain ZIP archive. Members are\n"
    "sorted by name, stamped with their modification times; the same folder\n"
    "always gives the same bytes.\n"
    "\n"
    "  --from-utf8             the scripts, articles and qvtext.asc of DIR are\n"
    "                          UTF-8 with LF: packed as code page 437 with CR LF\n"
    "  --method METHOD         store, deflate (zlib, level 9; the default),\n"
    "                          shrink or implode, for every member\n"
    "  --method-for GLOB=METHOD  the method for the members GLOB matches (a\n"
    "                          shell pattern, letters without regard to case;\n"
    "                          without '/' it is matched against the last part\n"
    "                          of the name); may be given again, the first\n"
    "                          that matches wins\n"
    "  --implode-dictionary    4k or 8k (the default) for imploded members\n"
    "  --implode-literals      yes: with the literal tree, no: without, auto\n"
    "                          (the default): whichever is smaller\n"
    "\n"
    "Empty files, and files the default method would not make smaller, are\n"
    "stored. --zip archives are written as a Linux zip tool writes them (UTF-8\n"
    "names, Unix modes and times); data files keep code page 437 names. An OUT\n"
    "that is one of the inputs (through a link, or a file of DIR) is refused.\n"
    "OUT is written under a temporary name and put in place once whole (a\n"
    "symlink at OUT is replaced, not written through).\n";

namespace {

PackMethod ParseMethod(const std::string& text) {
  if (auto method = PackMethodFromName(text)) return *method;
  throw UsageError("unknown method " + text + " (store, deflate, shrink or implode)");
}

}  // namespace

int RunPack(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"--zip"},
                                            {"--from-utf8"},
                                            {"--method", true},
                                            {"--method-for", true},
                                            {"--implode-dictionary", true},
                                            {"--implode-literals", true}};
  const CommandLine line = ParseCommandLine(args, kOptions);
  if (line.help) {
    std::fputs(kPackUsage, stdout);
    return kExitOk;
  }
  if (line.operands.size() != 2) throw UsageError("pack takes DIR and OUT");
  PackOptions options;
  for (const auto& [name, value] : line.options) {
    if (name == "--zip") {
      options.plain_zip = true;
    } else if (name == "--method") {
      options.method = ParseMethod(value);
    } else if (name == "--method-for") {
      const std::size_t equals = value.rfind('=');
      if (equals == std::string::npos || equals == 0) throw UsageError("--method-for takes GLOB=METHOD");
      options.rules.push_back({value.substr(0, equals), ParseMethod(value.substr(equals + 1))});
    } else if (name == "--implode-dictionary") {
      if (value != "4k" && value != "8k") throw UsageError("--implode-dictionary takes 4k or 8k");
      options.implode.large_dictionary = value == "8k";
    } else if (name == "--implode-literals") {
      if (value == "auto") {
        options.implode.literal_tree = LiteralTree::kAuto;
      } else if (value == "yes") {
        options.implode.literal_tree = LiteralTree::kAlways;
      } else if (value == "no") {
        options.implode.literal_tree = LiteralTree::kNever;
      } else {
        throw UsageError("--implode-literals takes auto, yes or no");
      }
    }
  }
  std::optional<Cp437Copy> converted;
  if (line.Has("--from-utf8")) converted.emplace(line.operands[0], line.operands[1]);
  const PackSummary summary =
      Pack(converted ? converted->path() : std::filesystem::path(line.operands[0]), line.operands[1], options);
  std::printf("%s: %ld member%s, %" PRIu64 " bytes packed into %" PRIu64 "\n", line.operands[1].c_str(),
              summary.members, summary.members == 1 ? "" : "s", summary.size, summary.archive_bytes);
  return kExitOk;
}

}  // namespace qv::tools
