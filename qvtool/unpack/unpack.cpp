// An issue's members planned as the files of a folder, checked whole, then
// written.
#include "qvtool/unpack/unpack.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "archive/archive.h"
#include "platform/beneath.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "qvtool/extract/host_error_words.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/pack/pack.h"
#include "qvtool/pack/text_sources.h"
#include "qvtool/pack/utf8_source.h"
#include "qvtool/pack/zip_writer.h"
#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/output_file.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

// The notes name this many members each at most.
constexpr std::size_t kNamesANote = 5;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

// One member as Plan prepares it and Write puts it on disk. It holds its own bytes, so the archive
// is not needed any more once the plan is made.
struct Output {
  std::string name;  // relative to the folder, '/' between folders; a folder's with no '/' at its end
  std::string shown;  // the member's name in messages
  bool is_folder = false;
  std::uint32_t dos_date_time = 0;
  bool read_only = false;
  std::vector<std::uint8_t> bytes;  // a file's, as it is written
};

// The host name that pack stores as `stored` (a folder's with its '/'
// left out): its code page 437 characters in UTF-8, refused where pack
// would store other bytes.
std::string HostName(std::string_view stored, bool is_folder, const std::string& shown) {
  // Takes the last character off without looking at it, so a folder's stored name has to end in
  // '/': "ART/" becomes "ART".
  if (is_folder) stored.remove_suffix(1);
  if (stored.find('\\') != std::string_view::npos)
    throw ToolError(shown + ": the name holds a '\\', which pack cannot store (a '/' there is a folder)");
  for (std::size_t start = 0;;) {
    const std::size_t slash = stored.find('/', start);
    // For the last part `slash` is npos, and substr then takes the rest. "a/b" gives "a", then
    // "b"; "/a" and "a//b" each give an empty part and are refused, so no absolute name gets
    // through.
    const std::string_view part = stored.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..")
      throw ToolError(shown + ": the name has an empty, \".\" or \"..\" part, which a folder cannot hold");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string host = platform::Cp437ToUtf8(stored);
  // The name is sent back through pack's own conversion and must give the stored bytes again, or a
  // later pack would make a member of another name.
  if (Cp437Name(host) != stored)
    throw ToolError(shown + ": the name holds a control character or 0x7F, which pack does not store in a name");
  // The '/' taken off a folder's name is counted again here. A character above 0x7F takes two or
  // three bytes in UTF-8, so a name that fits as stored can be too long now.
  if (host.size() + (is_folder ? 1 : 0) > static_cast<std::size_t>(archive::kNameCapacity))
    throw ToolError(shown + ": the name is longer in UTF-8 than pack takes (" +
                    std::to_string(archive::kNameCapacity) + " bytes)");
  return host;
}

// Whether a byte comes back as itself from UTF-8. Both ways each byte is
// turned alone, but for CR LF, which is one line end both ways (LF one
// way, CR LF the other), so a byte that comes back alone comes back in any
// text.
const std::array<bool, 256>& BytesComingBack() {
  // Worked out on the first call and kept, by sending each of the 256 bytes alone through the two
  // conversions that unpack and pack use.
  static const std::array<bool, 256> kept = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
      const std::vector<std::uint8_t> byte{static_cast<std::uint8_t>(b)};
      try {
        table[b] = Utf8SourceToCp437(Cp437ToUtf8Source(byte), "") == byte;
      } catch (const ToolError&) {
        // A byte that a conversion refuses counts as one that does not come back; Utf8Text then
        // reports it with its place.
        table[b] = false;
      }
    }
    return table;
  }();
  return kept;
}

// A text source in UTF-8 with LF, which pack --from-utf8 turns back into
// these bytes; a byte that would come back otherwise is refused with its
// line and column (both from 1).
std::vector<std::uint8_t> Utf8Text(std::span<const std::uint8_t> cp437, const std::string& shown) {
  long line = 1;
  long column = 0;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    if (cp437[i] == kCarriageReturn && i + 1 < cp437.size() && cp437[i + 1] == kLineFeed) {
      ++line;
      column = 0;
      ++i;
      continue;
    }
    ++column;
    if (!BytesComingBack()[cp437[i]]) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", cp437[i]);
      throw ToolError(shown + ":" + std::to_string(line) + ":" + std::to_string(column) + ": the byte " + byte +
                      " has no UTF-8 form that pack --from-utf8 turns back into it (unpack without --to-utf8 "
                      "keeps the issue's bytes)");
    }
  }
  // Reached only when every byte has passed, so the text is converted whole or not at all.
  const std::string utf8 = Cp437ToUtf8Source(cp437);
  return {utf8.begin(), utf8.end()};
}

// Sends the stamp through Unix time, the form a file's time has on disk, and back. Plan makes a
// failure a note, not an error.
bool TimeComesBack(std::uint32_t dos_date_time) {
  return platform::DosDateTimeFromUnix(platform::UnixFromDosDateTime(dos_date_time)) == dos_date_time;
}

// Every folder that a name passes through.
void AddParents(const std::string& name, std::set<std::string>& folders) {
  // "a/b/c.txt" adds "a" and "a/b" but not the name itself; Plan adds a folder member's own name
  // apart.
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    folders.insert(name.substr(0, slash));
}

// Builds the whole list in memory and writes nothing: first the names, then the data, then the
// change to UTF-8, and last the notes on what pack would give back otherwise. Each fault that
// makes the issue impossible to unpack throws. outputs[i] belongs to members[i] throughout, so the
// list must not be sorted or thinned out here.
std::vector<Output> Plan(const IssueArchive& issue, bool to_utf8, UnpackSummary& summary) {
  const std::vector<IssueMember>& members = issue.members();
  const std::vector<std::string> stored = issue.StoredNames();
  std::vector<Output> outputs;
  std::set<std::string> names;
  std::set<std::string> folders;         // every folder the names need
  std::set<std::string> member_folders;  // the folders that are members
  for (std::size_t i = 0; i < members.size(); ++i) {
    const IssueMember& member = members[i];
    // This reference holds only until the next emplace_back, so it is not kept beyond the pass.
    Output& out = outputs.emplace_back();
    out.shown = platform::Cp437ToUtf8(stored[i]);
    out.is_folder = member.is_directory;
    out.name = HostName(stored[i], out.is_folder, out.shown);
    // Compared with a folder's '/' already off, so a file "a" and a folder "a/" clash as well.
    // Names that differ in case are two names.
    if (!names.insert(out.name).second) throw ToolError(out.shown + ": two members have this name");
    out.dos_date_time = member.dos_date_time;
    out.read_only = (member.attributes & kDosAttributeReadOnly) != 0;
    AddParents(out.name, folders);
    if (out.is_folder) {
      folders.insert(out.name);
      member_folders.insert(out.name);
    }
  }
  // Needs a pass of its own, as the member that needs the folder may come later: with "a" before
  // "a/b", "a" is known as a folder only once all names are read.
  for (const Output& out : outputs) {
    if (!out.is_folder && folders.contains(out.name))
      throw ToolError(out.shown + ": a file of this name stands where other members have their folder");
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (outputs[i].is_folder) continue;
    // All members are decoded before the first is written, so one damaged member stops the run
    // with the target folder untouched.
    std::optional<std::vector<std::uint8_t>> bytes = issue.ReadMember(i);
    if (!bytes) {
      throw ToolError(outputs[i].shown + ": its data does not decode: " +
                      ResultWords(members[i].data_result, members[i].method));
    }
    outputs[i].bytes = std::move(*bytes);
  }

  if (to_utf8) {
    // All scripts are read first, since a script may name a text stored before it. They must also
    // be read in the issue's own bytes, before the next loop replaces some of them.
    TextSources sources;
    for (const Output& out : outputs) {
      if (!out.is_folder && TextSources::IsScript(out.name)) sources.AddArticlesOf(out.name, out.bytes);
    }
    for (Output& out : outputs) {
      if (out.is_folder || !sources.Contains(out.name)) continue;
      out.bytes = Utf8Text(out.bytes, out.shown);
      ++summary.in_utf8;
    }
  }

  // What pack gives back otherwise than the issue has it.
  std::vector<std::string> packed_order;
  // The '/' is put back because it changes the order: "a.txt" sorts before "a/", but after "a".
  for (const Output& out : outputs) packed_order.push_back(out.is_folder ? out.name + "/" : out.name);
  if (!std::is_sorted(packed_order.begin(), packed_order.end()))
    summary.notes.push_back("pack puts the members in the order of their names; the issue has them in another");
  for (const std::string& folder : folders) {
    // With "art/x" in the issue but no member "art/", unpacking makes the folder "art" all the
    // same, and pack then finds it there.
    if (!member_folders.contains(folder))
      summary.notes.push_back("pack adds a member for the folder " + folder + "/, which the issue has not");
  }
  for (const Output& out : outputs) {
    if (!TimeComesBack(out.dos_date_time)) {
      char time[16];
      std::snprintf(time, sizeof time, "0x%08X", out.dos_date_time);
      summary.notes.push_back(out.shown + ": its DOS time " + time +
                              " is no time of this time zone, pack stamps the file's time instead");
    }
  }
  // pack's attributes come from the file's mode: the archive or folder bit
  // and read-only.
  std::vector<std::string> other_attributes;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The attributes pack would set for this entry. Any other bit in the member, or a missing
    // archive bit on a file, puts it on the list.
    const std::uint8_t packed = (outputs[i].is_folder ? kDosAttributeDirectory : kDosAttributeArchive) |
                                (outputs[i].read_only ? kDosAttributeReadOnly : 0);
    if (members[i].attributes != packed) other_attributes.push_back(outputs[i].shown);
  }
  if (!other_attributes.empty()) {
    std::string note = "pack gives " + std::to_string(other_attributes.size()) +
                       (other_attributes.size() == 1 ? " member" : " members") +
                       " other DOS attributes (it sets archive or folder, and read-only): ";
    // With seven such members the note names five and ends in " and 2 more".
    for (std::size_t i = 0; i < std::min(other_attributes.size(), kNamesANote); ++i)
      note += (i ? ", " : "") + other_attributes[i];
    if (other_attributes.size() > kNamesANote) note += " and " + std::to_string(other_attributes.size() - kNamesANote) + " more";
    summary.notes.push_back(note);
  }
  return outputs;
}

// The member's time on the entry, and its read-only mark.
void Stamp(const platform::File& entry, const Output& out, const std::string& shown) {
  // Comes after the bytes are written, as writing sets the file's time anew.
  if (const platform::DosError set = platform::SetDosTime(entry, out.dos_date_time); set != platform::DosError::kNone)
    throw ToolError("cannot set the time of " + shown + ": " + platform::DosErrorText(set));
  if (!out.read_only) return;
  struct stat info {};
  // Takes the write bits from owner, group and others and leaves the rest: 0644 becomes 0444, a
  // folder's 0755 becomes 0555. The mask 07777 drops the file type that st_mode also holds.
  const platform::DosError set = ::fstat(entry.fd(), &info) == 0
                                     ? platform::SetUnixMode(entry, info.st_mode & 07777 & ~0222u)
                                     : platform::DosErrorFromErrno(errno);
  if (set != platform::DosError::kNone)
    throw ToolError("cannot make " + shown + " read-only: " + platform::DosErrorText(set));
}

// Puts the planned entries below `dir` in two rounds: files and folders in the issue's order, then
// the folders' times and modes. A failure on the way throws and leaves the files already committed
// where they are.
void Write(const std::vector<Output>& outputs, const std::string& issue_path, const fs::path& dir, bool overwrite) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (fs::exists(status) && !fs::is_directory(status)) throw ToolError(dir.string() + " is not a folder");
  // A folder that does not exist yet passes both tests and is made by the Open below.
  if (fs::is_directory(status) && !overwrite && !fs::is_empty(dir, ec))
    throw ToolError(dir.string() + " is not empty (--overwrite writes into it all the same)");
  platform::BeneathFolder folder;
  if (const platform::BeneathError opened = platform::BeneathFolder::Open(dir, true, folder); !opened.ok())
    throw ToolError("cannot make or open the folder " + dir.string() + ": " + host_zip::HostErrorWords(opened.host_errno));
  // Taken before the first write, while the path still leads to the issue that was read.
  const InputIdentity issue(issue_path);
  auto make_folders = [&](const std::string& name) {
    if (const platform::BeneathError made = folder.MakeFolders(name); !made.ok())
      throw ToolError("cannot make the folder " + (dir / name).string() + ": " + host_zip::HostErrorWords(made.host_errno));
  };
  for (const Output& out : outputs) {
    if (out.is_folder) {
      make_folders(out.name);
      continue;
    }
    // The file's folder may be no member, or one that comes later in the list, so it is made here
    // when needed.
    if (const std::size_t slash = out.name.rfind('/'); slash != std::string::npos) make_folders(out.name.substr(0, slash));
    const std::string shown = (dir / out.name).string();
    // With --overwrite the issue itself may lie in `dir` under a member's name; this must come
    // before the Commit that would replace it.
    issue.RefuseAsOutput(dir / out.name);
    OutputFile file(folder, out.name, shown, OutputFile::Durability::kUnsynced);
    file.Write(out.bytes);
    file.Commit();
    // Commit has closed the file, so it is opened again under its final name to be stamped.
    platform::File written;
    if (const platform::BeneathError opened = folder.OpenFileToRead(out.name, written); !opened.ok())
      throw ToolError("cannot open " + shown + " again: " + host_zip::HostErrorWords(opened.host_errno));
    Stamp(written, out, shown);
  }
  // Folders last, deepest first: each entry made in a folder changes its time.
  std::vector<const Output*> folders;
  // Only folders that are members have a time and mode to set; those made just to hold files keep
  // what they got.
  for (const Output& out : outputs) {
    if (out.is_folder) folders.push_back(&out);
  }
  // A name sorts after its own beginning, so falling order puts "a/b" before "a". The pointers
  // stay good because `outputs` does not change here.
  std::sort(folders.begin(), folders.end(), [](const Output* a, const Output* b) { return a->name > b->name; });
  for (const Output* out : folders) {
    const std::string shown = (dir / out->name).string();
    platform::File opened_folder;
    if (const platform::BeneathError opened = folder.OpenFolder(out->name, opened_folder); !opened.ok())
      throw ToolError("cannot open the folder " + shown + ": " + host_zip::HostErrorWords(opened.host_errno));
    // A folder loses its write bits only here, when everything inside it has been made.
    Stamp(opened_folder, *out, shown);
  }
}

}  // namespace

// Plan does all its refusing before Write touches the disk, so an issue that cannot be unpacked
// whole leaves `dir` as it was, not even created.
UnpackSummary Unpack(const std::string& issue_path, const fs::path& dir, const UnpackOptions& options) {
  UnpackSummary summary;
  // The archive object lives only to the end of this statement, which is enough as the plan has
  // copies of all it needs.
  const std::vector<Output> outputs = Plan(IssueArchive(issue_path), options.to_utf8, summary);
  Write(outputs, issue_path, dir, options.overwrite);
  // Counts the members, so a folder made only because a file's name passes through it is not in
  // the number.
  for (const Output& out : outputs) ++(out.is_folder ? summary.folders : summary.files);
  return summary;
}

}  // namespace qv::tools
