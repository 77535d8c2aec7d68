// What qvtool extract tells its user while it works, all in plan order
// from the one reporter it hands the extractor: a line per member on
// standard output (or, on a terminal, one bar for the whole archive on
// standard error), the reason of every member that failed, and -i's
// question before an existing file is replaced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/commands/progress_bar.h"

namespace qv::tools {

struct FeedbackSettings {
  bool lines = true;  // a line per member on standard output
  bool bar = false;   // the bar on standard error
  bool ask = false;   // -i: questions on standard error, answers from standard input
  int width = 80;     // of the terminal the bar is drawn on
};

// The settings for this process: the bar when standard error is a
// terminal (and not -q), member lines unless -q or the bar stands on the
// same terminal, questions when -i is given and standard input is a
// terminal. The only look at the terminal there is.
FeedbackSettings SettingsForThisProcess(bool quiet, bool interactive);

class ExtractFeedback {
 public:
  ExtractFeedback(const FeedbackSettings& settings, const host_zip::Archive& archive, const host_zip::Plan& plan);

  host_zip::Reporter Reporter();
  // Takes the bar off the terminal: call before the closing messages.
  void End();

 private:
  void Finished(const host_zip::MemberReport& r);
  host_zip::ExistingAnswer Existing(const host_zip::PlannedMember& item, const std::string& path);
  // A line of standard input without its newline; nullopt at its end.
  std::optional<std::string> Answer(const std::string& question);
  void Message(const std::string& name, const std::string& reason);

  FeedbackSettings settings_;
  std::optional<ProgressBar> bar_;
  std::uint64_t finished_bytes_ = 0;  // of members done with
  std::string current_;               // the member being written
  enum class Standing { kAsk, kReplaceAll, kKeepAll } standing_ = Standing::kAsk;
};

}  // namespace qv::tools
