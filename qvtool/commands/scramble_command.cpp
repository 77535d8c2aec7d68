// qvtool scramble: XOR every byte of a file with a key, which turns a ZIP
// archive into a data file and back.
#include <cstdio>
#include <string>
#include <vector>

#include "common/data_file.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "qvtool/commands/command_line.h"
#include "qvtool/commands/commands.h"
#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/output_file.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

const char kScrambleUsage[] =
    "usage: qvtool scramble [--key N|auto] IN OUT\n"
    "\n"
    "Writes OUT as IN with every byte XORed with the key: our own key (167,\n"
    "0xA7) unless --key gives another (0-255, decimal or 0x hex). The same\n"
    "command turns the result back. --key auto takes the key under which IN\n"
    "starts as a ZIP archive does (\"PK\" 3 4), as the readers do, to\n"
    "descramble a data file built with an unknown key.\n"
    "\n"
    "OUT is written under a temporary name beside it and put in place once\n"
    "whole (a symlink at OUT is replaced, not written through); an OUT that is\n"
    "IN (through a link) is refused.\n";

namespace {

// XOR treats each byte alone, so the block size affects speed and memory but not the output.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// An empty result stands for auto. Base 0 lets stoul read the 0x prefix, so both "167" and "0xA7"
// give 167. "-1" wraps to a huge unsigned value and fails the range test.
std::optional<std::uint8_t> ParseKey(const std::string& text) {
  if (text == "auto") return std::nullopt;
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  // The whole text must be consumed: "12x" stops at 2 of 3 characters. Text that stoul rejects has
  // used at 0, which differs from its size unless it is empty, hence the separate test for that.
  if (used != text.size() || text.empty() || value > 255) throw UsageError("--key takes 0-255 or auto");
  return static_cast<std::uint8_t>(value);
}

}  // namespace

int RunScramble(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"--key", true}};
  const CommandLine line = ParseCommandLine(args, kOptions);
  if (line.help) {
    std::fputs(kScrambleUsage, stdout);
    return kExitOk;
  }
  if (line.operands.size() != 2) throw UsageError("scramble takes IN and OUT");
  const std::string& in = line.operands[0];
  const std::string& out = line.operands[1];
  // Starts as our own key; a --key replaces it, and the last one given wins. Empty means auto,
  // left open until the first block is read.
  std::optional<std::uint8_t> key = common::kScrambleKey;
  for (const auto& [name, value] : line.options) key = ParseKey(value);
  auto source = platform::File::OpenRead(in);
  if (!source.ok()) throw ToolError("cannot open " + in + ": " + platform::DosErrorText(source.error));
  // Has to come before the output is set up, while IN can still be told from OUT.
  InputIdentity(source.value, in).RefuseAsOutput(out);
  NamedOutput destination(out);
  std::vector<std::uint8_t> block(kBlockBytes);
  for (bool first = true;; first = false) {
    auto got = source.value.Read(block);
    if (!got.ok()) throw ToolError("cannot read " + in + ": " + platform::DosErrorText(got.error));
    if (got.value == 0) break;
    std::span<std::uint8_t> data(block.data(), got.value);
    // Only the first block holds the archive's start. Falling back to our own key means the key is
    // set from here on, as the dereference below needs. An empty IN leaves the loop before this.
    if (first && !key) key = common::KeyFromArchiveStart(data).value_or(common::kScrambleKey);
    common::XorBuffer(data, *key);
    destination.Write(data);
  }
  // Reached only when all of IN was read and written; an exception on the way skips it.
  destination.Commit();
  return kExitOk;
}

}  // namespace qv::tools
