// Opening, reading and the notes on how the archive was read.
#include "qvtool/commands/host_archive.h"

#include <cstdio>

#include "platform/dos_error.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

HostArchive OpenHostArchive(const ArchiveInput& input, const std::string& shown_name, bool quiet) {
  auto opened = platform::File::OpenRead(input.host_path());
  if (!opened.ok()) throw ToolError("cannot open " + shown_name + ": " + platform::DosErrorText(opened.error));
  // The file moves into the result before it is read, so the caller gets the archive together with
  // the File it was read from.
  HostArchive host{std::move(opened.value), {}};
  try {
    host.archive = host_zip::ReadArchiveOrLocalHeaders(host.file);
  } catch (const host_zip::ArchiveError& e) {
    // Callers only need to handle ToolError, and the message gains the archive's name.
    throw ToolError(shown_name + ": " + e.what());
  }
  // Faults are printed but do not throw; the caller has to check damaged() to fail the command, as
  // RunList does.
  for (const std::string& fault : host.archive.faults)
    std::fprintf(stderr, "qvtool: %s: %s\n", shown_name.c_str(), fault.c_str());
  // A recovered archive gets this note in place of the one on skipped bytes. quiet silences only
  // the latter.
  if (host.recovered()) {
    std::fprintf(stderr, "qvtool: %s: %s: the members were read from their local headers (a cut or damaged archive)\n",
                 shown_name.c_str(), host.archive.recovered_because.c_str());
  } else if (host.archive.skipped_prefix > 0 && !quiet) {
    std::fprintf(stderr, "qvtool: %s: %llu bytes before the archive skipped (a self-extractor stub?)\n",
                 shown_name.c_str(), static_cast<unsigned long long>(host.archive.skipped_prefix));
  }
  return host;
}

}  // namespace qv::tools
