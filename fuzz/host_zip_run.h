// The body of qvtool's extraction fuzz targets: the archive model (with the
// walk over the local headers where the directory is unusable), its host
// names and extraction plan, and the writing of every planned member up to
// a size below a scratch folder (every method and encryption, the password
// "pw"), on an archive made of arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/beneath.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/extract/host_names.h"

namespace qv::fuzz {

inline void ExtractWithQvtool(const std::uint8_t* data, std::size_t size, unsigned threads,
                              std::uint64_t largest_written) {
  // Its own folder, by absolute paths: the working directory stays the one
  // the corpus paths are relative to.
  static const test::ScratchDir scratch(test::ScratchDir::Enter::kNo);
  using namespace host_zip;
  const std::filesystem::path input = scratch.path() / "in.zip";
  const std::filesystem::path output = scratch.path() / "out";
  test::WriteFileBytes(input, std::vector<std::uint8_t>(data, data + size));
  auto opened = platform::File::OpenRead(input.string());
  if (!opened.ok()) return;
  Archive archive;
  try {
    archive = ReadArchiveOrLocalHeaders(opened.value);
  } catch (const ArchiveError&) {
    return;
  }
  static const NameConverter by_default(std::nullopt, platform::Cp437Glyphs::kStandard);
  static const NameConverter cp932("CP932", platform::Cp437Glyphs::kStandard);
  PlanOptions options;
  (void)MakePlan(archive, cp932, options);
  options.flat = size % 2 == 1;
  Plan plan = MakePlan(archive, by_default, options);
  std::erase_if(plan.items, [&](const PlannedMember& item) {
    return archive.members[item.member].uncompressed_size > largest_written;
  });
  std::error_code ec;
  std::filesystem::remove_all(output, ec);
  platform::BeneathFolder target;
  if (!platform::BeneathFolder::Open(output, true, target).ok()) return;
  Reporter reporter;
  reporter.password = [] { return std::optional<std::string>("pw"); };
  RunPlan(archive, opened.value, plan, target, false, reporter, threads);
}

}  // namespace qv::fuzz
