#include "tools/export_folder.h"

#include "tools/host_zip/host_error_words.h"
#include "tools/output_file.h"
#include "tools/tool_error.h"

namespace qv::tools {
namespace {

constexpr char kListComment[] =
    "# qvtool export: the files it wrote into this folder; the next export into it removes those it does not write";

// A name as an export writes it: relative, with no empty, "." or ".."
// component. Anything else in a list was not written by an export.
bool IsExportName(std::string_view name) {
  if (name.empty() || name == kExportListName) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

ExportFolder::ExportFolder(const std::filesystem::path& dir, const std::filesystem::path& issue)
    : dir_(dir), issue_(issue) {
  if (const platform::BeneathError opened = platform::BeneathFolder::Open(dir_, true, folder_); !opened.ok()) {
    throw ToolError("cannot make or open the folder " + dir_.string() + ": " +
                    host_zip::HostErrorWords(opened.host_errno));
  }
  earlier_ = ReadList();
}

ExportFolder::~ExportFolder() {
  if (finished_) return;
  std::set<std::string> both = earlier_;
  both.insert(written_.begin(), written_.end());
  try {
    WriteList(both);
  } catch (const ToolError&) {
    // best effort: the failure that ended the export is what is reported
  }
}

void ExportFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
  issue_.RefuseAsOutput(dir_ / name);
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
    const std::string parent = name.substr(0, slash);
    if (const platform::BeneathError made = folder_.MakeFolders(parent); !made.ok()) {
      throw ToolError("cannot make the folder " + (dir_ / parent).string() + ": " +
                      host_zip::HostErrorWords(made.host_errno));
    }
  }
  OutputFile file(folder_, name, (dir_ / name).string());
  file.Write(bytes);
  file.Commit();
  written_.insert(name);
}

void ExportFolder::Write(const std::string& name, std::string_view text) {
  Write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::string> ExportFolder::Finish() {
  std::vector<std::string> left;
  std::set<std::string> listed = written_;
  for (const std::string& name : earlier_) {
    if (written_.contains(name) || folder_.KindOf(name) == platform::EntryKind::kMissing) continue;
    std::string reason;
    try {
      issue_.RefuseAsOutput(dir_ / name);
      const platform::BeneathError removed = folder_.RemoveFile(name);
      if (removed.ok()) continue;
      reason = host_zip::HostErrorWords(removed.host_errno);
    } catch (const ToolError& e) {
      reason = e.what();
    }
    left.push_back("left " + (dir_ / name).string() + " of an earlier export: " + reason);
    listed.insert(name);
  }
  WriteList(listed);
  finished_ = true;
  return left;
}

std::set<std::string> ExportFolder::ReadList() const {
  platform::File file;
  if (!folder_.OpenFileToRead(kExportListName, file).ok()) return {};
  std::string text;
  std::uint8_t block[65536];
  for (;;) {
    const auto got = file.Read(block);
    if (!got.ok() || got.value == 0) break;
    text.append(reinterpret_cast<const char*>(block), got.value);
  }
  std::set<std::string> names;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.starts_with('#') && IsExportName(line)) names.insert(line);
    start = end + 1;
  }
  return names;
}

void ExportFolder::WriteList(const std::set<std::string>& names) {
  std::string text = std::string(kListComment) + "\n";
  for (const std::string& name : names) text += name + "\n";
  OutputFile file(folder_, kExportListName, (dir_ / kExportListName).string());
  file.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  file.Commit();
}

}  // namespace qv::tools
