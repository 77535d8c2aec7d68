/*
 * Turns the extractor's callbacks into terminal output and into answers about files that already
 * exist. SettingsForThisProcess looks at the standard streams once; ExtractFeedback then hands out
 * callbacks that capture this, so the object must stay alive and in place for as long as they may
 * be called. Starting a member stores its name, progress is shown on top of the bytes of finished
 * members, and finishing adds the member's size to that sum and prints its line or its reason.
 * Messages and questions clear the bar and flush standard output first, because they may share a
 * terminal.
 */
#include "qvtool/commands/extract_feedback.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "archive/archive.h"
#include "qvtool/extract/host_names.h"
#include "qvtool/extract/unix_attributes.h"
#include "qvtool/commands/progress_line.h"

namespace qv::tools {
namespace {

// Folder and link are tested before the method: a link stored with method 0 would otherwise be
// called "extracting".
std::string ActionWord(const host_zip::Member& m) {
  if (m.is_folder()) return "creating";
  if (host_zip::IsUnixSymlink(m)) return "linking";
  if (m.method == 0) return "extracting";  // as unzip says for a stored member
  if (m.method == 9) return "inflating";  // Deflate64, as unzip says; the readers' table says "skipping"
  // 0 and 9 have returned above, so the table is indexed with 1 to 8 only; 10 and up get the
  // general word.
  if (m.method < 10) return archive::ActionNames[m.method];
  return "extracting";
}

// The bar's total. It must pick members by the same test as Finished, which adds the same sizes,
// or the bar would end short of the total or beyond it.
std::uint64_t BytesToWrite(const host_zip::Archive& archive, const host_zip::Plan& plan) {
  std::uint64_t total = 0;
  for (const host_zip::PlannedMember& item : plan.items)
    if (item.action == host_zip::PlanAction::kWriteFile) total += archive.members[item.member].uncompressed_size;
  return total;
}

}  // namespace

FeedbackSettings SettingsForThisProcess(bool quiet, bool interactive) {
  FeedbackSettings settings;
  settings.bar = !quiet && ::isatty(STDERR_FILENO) == 1;
  // With standard output sent to a file and standard error on a terminal, both the bar and the
  // lines are on; with both on terminals, the bar replaces the lines.
  settings.lines = !quiet && !(settings.bar && ::isatty(STDOUT_FILENO) == 1);
  settings.ask = interactive && ::isatty(STDIN_FILENO) == 1;
  winsize size{};
  // A terminal may report 0 columns although the call succeeds; the default of 80 stays then, as
  // it does when the call fails.
  if (settings.bar && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) settings.width = size.ws_col;
  return settings;
}

ExtractFeedback::ExtractFeedback(const FeedbackSettings& settings, const host_zip::Archive& archive,
                                 const host_zip::Plan& plan)
    : settings_(settings) {
  if (settings_.bar) bar_.emplace(stderr, BytesToWrite(archive, plan), settings_.width);
}

host_zip::Reporter ExtractFeedback::Reporter() {
  host_zip::Reporter reporter;
  reporter.started = [this](const host_zip::PlannedMember& item, const host_zip::Member&) {
    current_ = item.shown();
    if (bar_) bar_->Update(finished_bytes_, current_);
  };
  reporter.progress = [this](std::uint64_t bytes) {
    // The bytes are the current member's running count and are not kept: with 1000 bytes finished,
    // reports of 300 and then 500 show 1300 and then 1500.
    if (bar_) bar_->Update(finished_bytes_ + bytes, current_);
  };
  reporter.finished = [this](const host_zip::MemberReport& r) { Finished(r); };
  if (settings_.ask) {
    reporter.existing = [this](const host_zip::PlannedMember& item, const std::string& path) {
      return Existing(item, path);
    };
  }
  return reporter;
}

void ExtractFeedback::Finished(const host_zip::MemberReport& r) {
  const std::string shown = r.renamed.empty() ? std::string(r.item->shown()) : host_zip::ShownText(r.renamed);
  const std::string name = r.member->is_folder() ? shown + (shown.ends_with('/') ? "" : "/") : shown;
  // Added whatever the outcome, so a member that was skipped or failed still moves the bar on by
  // its full size.
  if (r.item->action == host_zip::PlanAction::kWriteFile) finished_bytes_ += r.member->uncompressed_size;
  if (settings_.lines) {
    switch (r.outcome) {
      case host_zip::Outcome::kWritten:
      case host_zip::Outcome::kFolderMade: std::printf("%s\n", MemberText(ActionWord(*r.member), name).c_str()); break;
      case host_zip::Outcome::kSkippedExisting: std::printf("%s\n", MemberText("skipping", name + " (exists)").c_str()); break;
      default: break;
    }
  }
  // Does not depend on settings_.lines, so reasons are printed with -q too.
  if (!r.reason.empty()) Message(name, r.reason);
  if (bar_) bar_->Update(finished_bytes_, current_);
}

void ExtractFeedback::Message(const std::string& name, const std::string& reason) {
  if (bar_) bar_->Clear();
  // Member lines still buffered go out first; otherwise they could appear after a message that was
  // printed later.
  std::fflush(stdout);
  std::fprintf(stderr, "qvtool: %s: %s\n", name.c_str(), reason.c_str());
}

std::optional<std::string> ExtractFeedback::Answer(const std::string& question) {
  if (bar_) bar_->Clear();
  std::fflush(stdout);
  std::fputs(question.c_str(), stderr);
  std::fflush(stderr);
  char* line = nullptr;
  std::size_t capacity = 0;
  const ssize_t got = ::getline(&line, &capacity, stdin);
  std::optional<std::string> answer;
  if (got >= 0) answer = std::string(line, static_cast<std::size_t>(got));
  // getline may allocate the buffer even when it fails, so it is freed on both paths, after the
  // text has been copied.
  std::free(line);
  if (!answer) {
    // At end of input no newline was typed, so this ends the line the question stands on.
    std::fputs("\n", stderr);
    return answer;
  }
  // A last line without a newline still counts as an answer. An empty line gives an empty string,
  // which is not nullopt.
  if (answer->ends_with('\n')) answer->pop_back();
  return answer;
}

// Asks until it has a usable answer. [A]ll and [N]one are kept in standing_ and settle later calls
// without a question.
host_zip::ExistingAnswer ExtractFeedback::Existing(const host_zip::PlannedMember& item, const std::string& path) {
  using Choice = host_zip::ExistingAnswer::Choice;
  if (standing_ == Standing::kReplaceAll) return {Choice::kReplace, {}};
  if (standing_ == Standing::kKeepAll) return {Choice::kKeep, {}};
  const std::string shown = path == item.path() ? std::string(item.shown()) : host_zip::ShownText(path);
  for (;;) {
    const std::optional<std::string> answer = Answer("replace " + shown + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ");
    if (!answer) {
      std::fputs("qvtool: end of input: taken as [N]one\n", stderr);
      // Standard input has ended, so asking for each further existing file would be pointless; the
      // files are kept.
      standing_ = Standing::kKeepAll;
      return {Choice::kKeep, {}};
    }
    const std::string& a = *answer;
    if (a == "y" || a == "Y" || a == "yes") return {Choice::kReplace, {}};
    if (a == "n" || a == "no") return {Choice::kKeep, {}};
    // Case matters here: "A" and "N" stand for the rest of the run, "n" is for this file alone,
    // and "a" is not accepted.
    if (a == "A") {
      standing_ = Standing::kReplaceAll;
      return {Choice::kReplace, {}};
    }
    if (a == "N") {
      standing_ = Standing::kKeepAll;
      return {Choice::kKeep, {}};
    }
    if (a == "r" || a == "R") {
      const std::optional<std::string> renamed = Answer("new name: ");
      if (!renamed) continue;  // the question again, which then meets the end
      // A refused name leads back to the replace question, not to the name prompt, so the user can
      // still choose differently.
      if (const std::string refusal = host_zip::PathRefusal(*renamed); !refusal.empty()) {
        std::fprintf(stderr, "qvtool: %s: %s\n", host_zip::ShownText(*renamed).c_str(), refusal.c_str());
        continue;
      }
      return {Choice::kRename, *renamed};
    }
    std::fprintf(stderr, "qvtool: answer y, n, A, N or r (not \"%s\")\n", host_zip::ShownText(a).c_str());
  }
}

void ExtractFeedback::End() {
  if (bar_) bar_->Clear();
  std::fflush(stdout);
}

}  // namespace qv::tools
