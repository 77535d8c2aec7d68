// An archive opened, read and planned as qvtool extract plans it (CP437
// names, every member), with its target folder opened (made when missing):
// what a test needs to call host_zip::RunPlan itself.
#pragma once

#include <string>

#include "platform/beneath.h"
#include "platform/files.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/extract/host_names.h"

namespace qv::test {

struct PlannedRun {
  platform::File archive_file;
  host_zip::Archive archive;
  host_zip::Plan plan;
  platform::BeneathFolder target;
  bool opened = false;  // the archive and the target folder both

  host_zip::ExtractCounts Run(const host_zip::Reporter& reporter, unsigned threads = 1) {
    return host_zip::RunPlan(archive, archive_file, plan, target, false, reporter, threads);
  }
};

inline PlannedRun PlanRun(const std::string& zip_path, const std::string& target_folder) {
  PlannedRun run;
  auto file = platform::File::OpenRead(zip_path);
  if (!file.ok()) return run;
  run.archive_file = std::move(file.value);
  run.archive = host_zip::ReadArchive(run.archive_file);
  const host_zip::NameConverter names("CP437", platform::Cp437Glyphs::kStandard);
  run.plan = host_zip::MakePlan(run.archive, names, {});
  run.opened = platform::BeneathFolder::Open(target_folder, true, run.target).ok();
  return run;
}

}  // namespace qv::test
