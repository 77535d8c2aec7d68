/*
 * Collects the files of an export in memory, writes them in parallel batches and afterwards clears
 * away what an earlier export left behind. A file handed over is checked and its folders made at
 * once, then it waits in pending_ until a batch is due; once written, its identity moves to
 * written_. Finish compares written_ with earlier_, the list read at construction, to decide what
 * to remove, and saves the new list. Finish has to be the last step of a successful export:
 * without it the destructor merely saves a merged list and drops what still waits.
 */
#include "qvtool/export/export_folder.h"

#include <atomic>
#include <charconv>
#include <optional>

#include "qvtool/extract/host_error_words.h"
#include "qvtool/shared/on_cores.h"
#include "qvtool/shared/output_file.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

// The files handed to Write are written once their copies hold this many
// bytes.
constexpr std::size_t kPendingBytes = std::size_t{64} << 20;

// Begins with '#', so TakeNumber fails on it and ReadList passes over it like any line it cannot
// parse.
constexpr char kListComment[] =
    "# qvtool export: the files it wrote into this folder (device inode size modification-time-ns name); the next "
    "export into it removes those it does not write that nobody changed since";

// A name as an export writes it: relative, with no empty, "." or ".."
// component. Anything else in a list was not written by an export.
bool IsExportName(std::string_view name) {
  // The list's own name is refused too, or Finish could take the list for a stale file and remove
  // it.
  if (name.empty() || name == kExportListName) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // "a/b.html" passes; "/a", "a//b" and "a/" each have an empty part and fail.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Reads the number at the start of `text` and the space after it.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& number) {
  // From "12 34 x" this takes 12 and leaves "34 x". On failure the text is not advanced.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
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
  // Holds only files whose writing completed; insert keeps an entry already there, so the newer
  // identity wins.
  Files both = written_;
  both.insert(earlier_.begin(), earlier_.end());  // a name in both as it was written now
  try {
    WriteList(both);
  } catch (const ToolError&) {
    // best effort: the failure that ended the export is what is reported
  }
}

void ExportFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
  Write(name, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ExportFolder::Write(const std::string& name, std::string text) {
  Prepare(name);
  Pend(name, OutputBytes::Owned(std::move(text)));
}

void ExportFolder::WriteLasting(const std::string& name, std::span<const std::uint8_t> bytes) {
  Prepare(name);
  Pend(name, OutputBytes::Lasting(bytes));
}

void ExportFolder::Prepare(const std::string& name) {
  issue_.RefuseAsOutput(dir_ / name);
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
    const std::string parent = name.substr(0, slash);
    if (const platform::BeneathError made = folder_.MakeFolders(parent); !made.ok()) {
      throw ToolError("cannot make the folder " + (dir_ / parent).string() + ": " +
                      host_zip::HostErrorWords(made.host_errno));
    }
  }
}

// A name given again keeps its place in pending_ and swaps its bytes. The old copy is subtracted
// before the new one is added: at 100 bytes waiting, replacing a 10-byte copy by a 4-byte one
// gives 94.
void ExportFolder::Pend(const std::string& name, OutputBytes bytes) {
  const auto [place, added] = pending_index_.emplace(name, pending_.size());
  if (added) pending_.push_back({name, {}});
  OutputBytes& waiting = pending_[place->second].bytes;
  pending_bytes_ = pending_bytes_ - waiting.copied_size() + bytes.copied_size();
  waiting = std::move(bytes);
  // Stays last, as WritePending clears pending_ and so ends the reference held in waiting.
  if (pending_bytes_ >= kPendingBytes) WritePending();
}

void ExportFolder::WritePending() {
  // Fewer files than this a thread are written on fewer threads.
  constexpr std::size_t kFilesAThread = 8;
  // One slot a file, each filled by the one task that writes it, so no lock is needed; written_ is
  // updated after the tasks have ended.
  std::vector<std::optional<platform::FileIdentity>> identities(pending_.size());
  const auto note_written = [&] {
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      // Without its identity (it could not be looked at) it never matches
      // a file, so it is never removed.
      if (identities[i]) written_[pending_[i].name] = *identities[i];
    }
    pending_.clear();
    pending_index_.clear();
    pending_bytes_ = 0;
  };
  // As one after the other: a file after one that failed is not begun once
  // that one has failed (nor, after a signal, tried in vain on every core).
  std::atomic<std::size_t> first_failed = pending_.size();
  try {
    ForEachOnCores(pending_.size(), kFilesAThread, [&](std::size_t i) {
      if (i > first_failed.load()) return;
      try {
        const PendingFile& pending = pending_[i];
        OutputFile file(folder_, pending.name, (dir_ / pending.name).string(), OutputFile::Durability::kUnsynced);
        file.Write(pending.bytes.bytes());
        file.Commit();
        // An identity that could not be read still fills the slot, so the name counts as written
        // and Finish does not treat it as stale.
        identities[i] = file.identity().value_or(platform::FileIdentity{});
      } catch (...) {
        std::size_t failed = first_failed.load();
        // Lowers first_failed to the smallest failing index. With 5 stored, a failure at 3
        // replaces it and one at 7 leaves it; a lost exchange reloads failed and tests again.
        while (i < failed && !first_failed.compare_exchange_weak(failed, i)) {
        }
        throw;
      }
    });
  } catch (...) {
    // Files finished before the failure are recorded too, so the destructor can list them.
    note_written();
    throw;
  }
  note_written();
}

std::vector<std::string> ExportFolder::Finish() {
  // Must come first: the loop below takes any earlier name absent from written_ as not written
  // again.
  WritePending();
  std::vector<std::string> left;
  Files listed = written_;
  for (const auto& [name, identity] : earlier_) {
    if (written_.contains(name) || folder_.KindOf(name) == platform::EntryKind::kMissing) continue;
    if (folder_.IdentityOf(name) != identity) {
      left.push_back("left " + (dir_ / name).string() + " of an earlier export: changed since");
      continue;
    }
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
    // Keeps its old identity, so the next export can recognise the file and try again.
    listed.emplace(name, identity);
  }
  WriteList(listed);
  // Set after the list is saved; if WriteList throws, the destructor still tries to save the
  // merged one.
  finished_ = true;
  return left;
}

ExportFolder::Files ExportFolder::ReadList() const {
  platform::File file;
  // A list that cannot be opened, as in a first export, counts as empty, so nothing is removed.
  if (!folder_.OpenFileToRead(kExportListName, file).ok()) return {};
  std::string text;
  std::uint8_t block[65536];
  for (;;) {
    const auto got = file.Read(block);
    if (!got.ok() || got.value == 0) break;
    text.append(reinterpret_cast<const char*>(block), got.value);
  }
  Files files;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    platform::FileIdentity identity;
    // Four numbers, then the rest of the line as the name, spaces included: "5 81 1200 99 a
    // b.html" names "a b.html". A line failing any part is ignored. The order must match
    // WriteList.
    if (TakeNumber(line, identity.device) && TakeNumber(line, identity.inode) && TakeNumber(line, identity.size) &&
        TakeNumber(line, identity.modified_ns) && IsExportName(line)) {
      files.emplace(line, identity);
    }
  }
  return files;
}

void ExportFolder::WriteList(const Files& files) {
  std::string text = std::string(kListComment) + "\n";
  for (const auto& [name, file] : files) {
    text += std::to_string(file.device) + ' ' + std::to_string(file.inode) + ' ' + std::to_string(file.size) + ' ' +
            std::to_string(file.modified_ns) + ' ' + name + '\n';
  }
  OutputFile file(folder_, kExportListName, (dir_ / kExportListName).string(), OutputFile::Durability::kUnsynced);
  file.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  file.Commit();
}

}  // namespace qv::tools
