// The reader's one piece of module state: the default options value behind
// the entry points that take no options (the installed report hook and
// overwrite query, flat extraction, going on after a failure), and those
// entry points, each a thin wrapper over ExtractWithOptions or
// ListWithOptions.
#include <utility>

#include "archive/archive.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

// Hooks without a context, handed to the options' hooks as their context.
struct PlainHooks {
  ReportHandler report = nullptr;
  OverwriteQuery overwrite = nullptr;
};

struct DefaultOptions {
  PlainHooks hooks;
  bool flat = false;
  bool continue_after_failure = false;
};

DefaultOptions g_defaults;

void ReportToPlain(void* context, std::int32_t code, ExtractReport& report) {
  static_cast<PlainHooks*>(context)->report(code, report);
}

bool AskPlain(void* context, ExtractReport& report) { return static_cast<PlainHooks*>(context)->overwrite(report); }

ReaderOptions OptionsFor(PlainHooks& hooks) {
  ReaderOptions options;
  options.report = hooks.report ? &ReportToPlain : nullptr;
  options.overwrite = hooks.overwrite ? &AskPlain : nullptr;
  options.context = &hooks;
  options.flat = g_defaults.flat;
  options.continue_after_failure = g_defaults.continue_after_failure;
  return options;
}

// -500 and -12 end a call before it reaches the archive.
bool ReachedTheArchive(ArchiveResult rc) { return rc != kEmptyArgument && rc != kNotAnArchive; }

}  // namespace

void ResetArchiveReader() { g_defaults = {}; }

ReportHandler InstallReportHandler(ReportHandler handler) { return std::exchange(g_defaults.hooks.report, handler); }
OverwriteQuery InstallOverwriteQuery(OverwriteQuery query) {
  return std::exchange(g_defaults.hooks.overwrite, query);
}
bool SetFlatExtraction(bool flat) { return std::exchange(g_defaults.flat, flat); }
bool SetContinueAfterFailure(bool go_on) { return std::exchange(g_defaults.continue_after_failure, go_on); }

ArchiveResult ExtractFromArchive(const char* archive_name, const char* target_dir, const char* member_spec) {
  return ExtractFromArchiveWith(archive_name, target_dir, member_spec, g_defaults.hooks.report,
                                g_defaults.hooks.overwrite);
}

ArchiveResult ExtractFromArchiveWith(const char* archive_name, const char* target_dir, const char* member_spec,
                                     ReportHandler report_handler, OverwriteQuery overwrite_query) {
  PlainHooks hooks{report_handler, overwrite_query};
  const ArchiveResult rc = ExtractWithOptions(archive_name, target_dir, member_spec, OptionsFor(hooks));
  if (ReachedTheArchive(rc)) g_defaults.hooks = {};
  return rc;
}

ArchiveResult ListArchive(const char* archive_name, const char* member_spec, ReportHandler report_handler) {
  PlainHooks hooks{report_handler, nullptr};
  return ListWithOptions(archive_name, member_spec, OptionsFor(hooks));
}

}  // namespace qv::archive
