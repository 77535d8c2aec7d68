// The folder OUT of a web site or text export. Every file is written below
// OUT's descriptor as an OutputFile (no symlink followed, on the way or at
// the file's name; none left half written), the folders on its way made
// likewise, and none where the issue's own file stands. The files are
// written on the usable cores, a batch at a time: those handed over wait
// until the copies made of them hold 64 MiB, or until Finish.
//
// The files an export wrote are listed in OUT, in `.qvtool.export.list`:
// after a comment line, one a line, each as it was written (its device,
// inode, size and modification time in nanoseconds, as platform::
// FileIdentity has them) and its name. The next export into OUT removes
// the files of that list it does not write again that stand as they were
// written, and only those: a file of the user's in OUT is never touched.
// One changed since (edited, or another entry put under its name) is the
// user's now: it is named as left, and listed no more. What it cannot
// remove it names, and keeps in the list for the export after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "qvtool/export/output_bytes.h"
#include "qvtool/shared/input_identity.h"

namespace qv::tools {

inline constexpr char kExportListName[] = ".qvtool.export.list";

class ExportFolder {
 public:
  // Opens OUT, made when missing, and reads the list of the export before.
  // Throws ToolError.
  ExportFolder(const std::filesystem::path& dir, const std::filesystem::path& issue);
  // Without Finish (a failed export) the files still waiting are not
  // written, and the list keeps the names of both exports, so that the next
  // one still knows every file either wrote.
  ~ExportFolder();
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;

  // `name` is relative to OUT, '/' between folders; the bytes are copied,
  // and a name given again is written with its last bytes. Throws
  // ToolError: here for the name (the issue's own file, a folder on its way
  // that cannot be made), here or at Finish for the file's writing.
  void Write(const std::string& name, std::span<const std::uint8_t> bytes);
  void Write(const std::string& name, std::string text);
  // Bytes that stay as they are until Finish or the end of the folder (the
  // export model's pictures and files), taken without a copy.
  void WriteLasting(const std::string& name, std::span<const std::uint8_t> bytes);

  // Writes the files still waiting, removes the earlier export's files that
  // were not written again and writes the list; returns a sentence for each
  // file it left. Throws ToolError when a file or the list cannot be
  // written.
  std::vector<std::string> Finish();

 private:
  // Each file by its name relative to OUT.
  using Files = std::map<std::string, platform::FileIdentity>;
  Files ReadList() const;
  void WriteList(const Files& files);
  // Writes the files waiting, on the usable cores, into written_; the
  // ToolError of the first that fails once all have ended.
  void WritePending();

  // Checks the name and makes the folders on its way.
  void Prepare(const std::string& name);
  void Pend(const std::string& name, OutputBytes bytes);

  struct PendingFile {
    std::string name;
    OutputBytes bytes;
  };

  std::filesystem::path dir_;
  InputIdentity issue_;
  platform::BeneathFolder folder_;
  Files earlier_;  // the list of the export before
  Files written_;
  std::vector<PendingFile> pending_;
  std::map<std::string, std::size_t> pending_index_;  // each name's place in pending_
  std::size_t pending_bytes_ = 0;
  bool finished_ = false;
};

}  // namespace qv::tools
