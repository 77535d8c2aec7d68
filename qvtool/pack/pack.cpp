// The folder walk, the member encoding and the archive output of pack.
#include "qvtool/pack/pack.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "archive/archive.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "qvtool/pack/zip_writer.h"
#include "qvtool/pack/zlib_codec.h"
#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/output_file.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace fs = std::filesystem;
namespace {

// Packs a folder in two stages. The walk first gathers, checks and sorts the entries; then each
// file is read whole, encoded by its rule or the default method, and handed to the ZipWriter. The
// writer's callback passes the archive bytes to ArchiveOutput, which scrambles them unless a plain
// ZIP is wanted. The output is committed only after the writer has finished, so an exception on
// the way skips the commit.
struct Entry {
  std::string name;  // stored name (the host's bytes, UTF-8)
  fs::path path;
  bool is_directory = false;
};

// Every file and folder below `dir`, sorted by stored name. Symlinks to
// files are followed; other special files and symlinks to folders are left
// out, with a warning. A file that is OUT (through links, also OUT of an
// earlier run inside DIR) is refused: the archive would leave it out and
// replace it.
std::vector<Entry> CollectEntries(const fs::path& dir, const fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw ToolError(dir.string() + " is not a folder");
  std::vector<Entry> entries;
  fs::recursive_directory_iterator it(dir, ec), end;
  if (ec) throw ToolError("cannot read the folder " + dir.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) throw ToolError("cannot read the folder " + dir.string() + ": " + ec.message());
    const fs::path& path = it->path();
    std::string name = path.lexically_relative(dir).generic_string();
    // This status does not follow links, so a link to a folder fails the folder test, and then the
    // file test too, as its target is no regular file. The file test uses status, which follows
    // links, so a link to a file passes.
    const fs::file_status link = it->symlink_status(ec);
    if (fs::is_directory(link)) {
      entries.push_back({name + "/", path, true});
    } else if (fs::is_regular_file(it->status(ec))) {
      InputIdentity(path).RefuseAsOutput(out);
      entries.push_back({name, path, false});
    } else {
      std::fprintf(stderr, "qvtool: left out %s (not a file or folder)\n", path.string().c_str());
      continue;
    }
    if (name.find('\\') != std::string::npos) {
      throw ToolError("the name " + name + " holds a '\\', which ZIP readers take for a folder separator");
    }
    // The length is taken from the stored entry, so a folder's trailing '/' counts. It is in UTF-8
    // bytes, before any conversion to code page 437. The skipped kinds never get here, so back()
    // is the entry just added.
    if (entries.back().name.size() > static_cast<std::size_t>(archive::kNameCapacity)) {
      throw ToolError("the name " + name + " is longer than the reader keeps (" +
                      std::to_string(archive::kNameCapacity) + " characters)");
    }
  }
  // The comparison is by byte and independent of the locale, which keeps the order the same
  // everywhere. A folder precedes its contents, since "a/" is a prefix of "a/b", while "a.txt"
  // comes before both because '.' is 0x2E and '/' is 0x2F.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

std::vector<std::uint8_t> ReadWhole(const fs::path& path) {
  auto opened = platform::File::OpenRead(path.string());
  if (!opened.ok()) throw ToolError("cannot open " + path.string() + ": " + platform::DosErrorText(opened.error));
  auto size = opened.value.Size();
  if (!size.ok()) throw ToolError("cannot read " + path.string() + ": " + platform::DosErrorText(size.error));
  if (size.value > 0xFFFFFFFFll) throw ToolError(path.string() + " is too large for a ZIP archive without ZIP64");
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size.value));
  auto got = opened.value.Read(data);
  // A file that shrank after its size was taken gives a short read, which is refused instead of
  // being packed with zeros at the end.
  if (!got.ok() || got.value != data.size()) throw ToolError("cannot read " + path.string() + " whole");
  return data;
}

// The archive file, written as an OutputFile: what stood at OUT stays as
// it was until the archive is whole.
class ArchiveOutput {
 public:
  ArchiveOutput(const std::string& name, const PackOptions& options) : file_(name), options_(options) {}

  void Write(std::span<const std::uint8_t> bytes) {
    // Counted before the branch: scrambling keeps the length, so the total holds for both kinds of
    // output.
    bytes_ += bytes.size();
    if (options_.plain_zip) {
      file_.Write(bytes);
      return;
    }
    // A data file is the archive with every byte XORed with the key.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // The caller's bytes are const, so they are scrambled in a copy, held to 1 MiB at a time; 2.5
    // MiB goes out as 1, 1 and 0.5. The key does not depend on the position, so the block borders
    // leave no trace in the file.
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
      const std::size_t n = std::min(kBlock, bytes.size() - at);
      scrambled_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      common::XorBuffer(scrambled_, options_.key);
      file_.Write(scrambled_);
    }
  }
  void Keep() { file_.Commit(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  NamedOutput file_;
  // Held by reference, so the options must outlive this object.
  const PackOptions& options_;
  std::vector<std::uint8_t> scrambled_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

// The result points into options.rules and is valid only while that vector stays unchanged.
const MethodRule* RuleFor(std::string_view stored_name, const PackOptions& options) {
  const std::string name(stored_name);
  const std::size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  for (const MethodRule& rule : options.rules) {
    const std::string& subject = rule.glob.find('/') == std::string::npos ? last : name;
    if (fnmatch(rule.glob.c_str(), subject.c_str(), FNM_CASEFOLD) == 0) return &rule;
  }
  return nullptr;
}

PackMethod MethodFor(std::string_view stored_name, const PackOptions& options) {
  const MethodRule* rule = RuleFor(stored_name, options);
  return rule ? rule->method : options.method;
}

std::optional<std::string> Cp437Name(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return std::nullopt;
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // One UTF-8 sequence of 2 to 4 bytes.
    const std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > utf8.size()) return std::nullopt;
    // The mask keeps the payload bits of the lead byte, and each further byte adds six. For ő,
    // bytes C5 91, n is 2: C5 & 1F gives 5, then 5 << 6 | 11 gives 0x151.
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (next & 0x3F);
    }
    i += n;
    std::optional<char> found;
    // A byte fits if either glyph set shows the character there, and the lowest such byte wins.
    // ASCII was handled above, so the search starts at 0x80.
    for (unsigned byte = 0x80; byte <= 0xFF && !found; ++byte) {
      const auto candidate = static_cast<std::uint8_t>(byte);
      if (platform::Cp437ToUnicode(candidate, platform::Cp437Glyphs::kMagazine) == c ||
          platform::Cp437ToUnicode(candidate, platform::Cp437Glyphs::kStandard) == c)
        found = static_cast<char>(candidate);
    }
    if (!found) return std::nullopt;
    out += *found;
  }
  return out;
}

PackSummary Pack(const fs::path& dir, const std::string& out, const PackOptions& options) {
  // The walk ends before the output is opened, so a temporary file inside the folder cannot become
  // an entry, and a refused name or input stops the run before anything is written.
  const std::vector<Entry> entries = CollectEntries(dir, out);
  ArchiveOutput output(out, options);
  // The callback refers to output, which must therefore be declared before the writer and outlive
  // it.
  ZipWriter writer([&](std::span<const std::uint8_t> bytes) { output.Write(bytes); });
  PackSummary summary;
  try {
    for (const Entry& entry : entries) {
      struct stat info {};
      // stat follows links, so a linked file gets the time and mode of its target, matching the
      // data that is read.
      if (::stat(entry.path.c_str(), &info) != 0) throw ToolError("cannot read the time of " + entry.path.string());
      ZipMember member;
      member.name = entry.name;
      if (options.plain_zip) {
        member.unix_host = true;
        member.unix_mode = static_cast<std::uint32_t>(info.st_mode);
        member.unix_mtime = info.st_mtime;
      } else if (const std::optional<std::string> cp437 = Cp437Name(entry.name)) {
        member.name = *cp437;
      } else {
        throw ToolError("the name " + entry.name + " has no code page 437 form, which a data file needs");
      }
      member.dos_date_time = platform::DosDateTimeFromUnix(info.st_mtime);
      std::uint8_t attributes = entry.is_directory ? kDosAttributeDirectory : kDosAttributeArchive;
      if (!(info.st_mode & S_IWUSR)) attributes |= kDosAttributeReadOnly;
      member.attributes = attributes;
      std::vector<std::uint8_t> data;
      EncodedMember encoded;
      if (!entry.is_directory) {
        data = ReadWhole(entry.path);
        // The rule is looked up here rather than through MethodFor because the size check below
        // must know whether one matched. Globs are compared with the host's UTF-8 name, even when
        // the member is stored under its code page 437 name.
        const MethodRule* rule = RuleFor(entry.name, options);
        encoded = EncodeMember(data, rule ? rule->method : options.method, options.implode);
        // A member the default method would make no smaller is stored; a
        // rule's method is what was asked for.
        if (!rule && encoded.bytes.size() >= data.size()) encoded = EncodeMember(data, PackMethod::kStore, options.implode);
      }
      // A folder never reaches the encoder: its method and flags are the defaults of
      // EncodedMember, both 0, and its data is empty.
      member.method = encoded.method;
      member.flags = encoded.flags;
      member.crc = ZipCrc32(data);
      member.uncompressed_size = data.size();
      member.data = encoded.bytes;
      writer.Add(member);
      ++summary.members;
      summary.size += data.size();
      summary.packed += encoded.bytes.size();
    }
    writer.Finish();
  } catch (const ZipLimitError& e) {
    throw ToolError(e.what());
  }
  // This must follow writer.Finish(), which completes the archive through the same callback; the
  // byte total below is final only then, too.
  output.Keep();
  summary.archive_bytes = output.bytes();
  return summary;
}

}  // namespace qv::tools
