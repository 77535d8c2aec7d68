// qvtool lint: everything in an issue that would make either reader stop,
// show something wrong or lose data, found with the readers' own rules (the
// script line syntax, the pagers' line reading, the picture decoders, the
// archive reader's results for each member).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qvtool/issue/issue_archive.h"

namespace qv::tools {

enum class LintReader { kBoth, kKernel, kQvtext };

struct LintFinding {
  std::string file;  // the script, article or member the fault is in
  long line = 0;     // its line, from 1; 0 when the fault is the whole file
  LintReader reader = LintReader::kBoth;
  std::string problem;  // what is wrong
  std::string effect;   // what the reader does about it
};

std::vector<LintFinding> LintIssue(const IssueArchive& issue);

// "script.ss:12: kernel: PROBLEM; EFFECT."
std::string FindingText(const LintFinding& finding);
// {"clean": BOOL, "findings": [{"file", "line", "reader", "problem", "effect"}, ...]}
std::string FindingsJson(const std::vector<LintFinding>& findings);
// {"clean": false, "error": MESSAGE, "findings": []}: an issue that could not
// be read at all.
std::string FailureJson(std::string_view message);

}  // namespace qv::tools
