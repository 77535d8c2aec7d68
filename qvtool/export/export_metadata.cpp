// The export's metadata: the checks of its values, the metadata file and
// the defaults.
#include "qvtool/export/export_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/issue_name.h"
#include "platform/utf8.h"
#include "qvtool/extract/host_error_words.h"
#include "qvtool/shared/file_sha256.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {
namespace {

// Settles the six values an export states about an issue, taking each from the first source that
// has it. ResolveMetadata drives the work: it reads the metadata file beside the issue, fills in
// the defaults, then lays the file's values and the caller's over them. The text of the file goes
// through ParseMetadata, which passes each value to UnfitValue before storing it. Sources are
// joined by position: slot k of a MetadataValues belongs to entry k of kMetadataFields. Failures
// are thrown as ToolError, except in UnfitValue, which returns its reason as a string.
constexpr char kMetadataExtension[] = ".meta";
constexpr std::size_t kMetadataFileLimit = 64 * 1024;
constexpr char kDefaultLanguage[] = "hu";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// Covers the C0 range, DEL and the C1 range 0x80 to 0x9F. The C1 test needs decoded code points,
// because bytes of those values also occur inside ordinary multi-byte characters.
bool HasControlCharacter(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> c = platform::NextCodePoint(utf8, pos);
    if (!c) return false;  // not UTF-8 at all: said before this is asked
    if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) return true;
  }
  return false;
}

// The month indexes the table unchecked, so it must be 1 to 12: IsDate tests it first and
// W3cDateTime clamps it first.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The number of `digits` digits at `text[at]`, or -1.
int NumberAt(std::string_view text, std::size_t at, std::size_t digits) {
  if (text.size() < at + digits) return -1;
  int number = 0;
  for (std::size_t k = at; k < at + digits; ++k) {
    if (!IsDigit(text[k])) return -1;
    number = number * 10 + (text[k] - '0');
  }
  return number;
}

// The length picks the form: 4 is a year, 7 adds a month, 10 adds a day. NumberAt's -1 for a
// non-digit falls below the lower bounds, so it needs no test of its own. "1999-02-30" gets as far
// as the day and fails there, 30 being more than 28.
bool IsDate(std::string_view text) {
  if (text.size() != 4 && text.size() != 7 && text.size() != 10) return false;
  const int year = NumberAt(text, 0, 4);
  if (year < 1) return false;
  if (text.size() == 4) return true;
  const int month = NumberAt(text, 5, 2);
  if (text[4] != '-' || month < 1 || month > 12) return false;
  if (text.size() == 7) return true;
  const int day = NumberAt(text, 8, 2);
  return text[7] == '-' && day >= 1 && day <= DaysIn(year, month);
}

bool IsLanguageTag(std::string_view text) {
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    // Without a further dash, the part runs to the end of the text. For "en-" the second round
    // starts at the end, yields an empty part and is refused.
    const std::size_t end = std::min(text.find('-', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    const bool fits = first ? part.size() >= 2 && std::all_of(part.begin(), part.end(), IsLetter)
                            : std::all_of(part.begin(), part.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
    if (!fits || part.empty() || part.size() > 8) return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

bool IsUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
    if (dash ? text[k] != '-' : !IsHexDigit(text[k])) return false;
  }
  return true;
}

// Changes ASCII letters only, independent of the locale, so the bytes of multi-byte characters
// pass through unchanged.
std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The time stamp as a W3C date and time, "1999-03-15T12:00:00Z"; fields
// out of their range (a damaged stamp) are taken to their nearest end.
std::string W3cDateTime(std::uint32_t dos) {
  const int year = static_cast<int>(dos >> 25) + 1980;
  const int month = std::clamp(static_cast<int>((dos >> 21) & 15), 1, 12);
  // The month is clamped before this line because the day's upper end depends on it: day 31 of
  // month 2 in 1999 becomes 28, and day 0 becomes 1.
  const int day = std::clamp(static_cast<int>((dos >> 16) & 31), 1, DaysIn(year, month));
  const int hour = std::min(static_cast<int>((dos >> 11) & 31), 23);
  const int minute = std::min(static_cast<int>((dos >> 5) & 63), 59);
  // Seconds are stored halved, so 31 would give 62 and is held at 59.
  const int second = std::min(static_cast<int>(dos & 31) * 2, 59);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
  return text;
}

// A version 8 (made by its own rule) UUID from the first 16 bytes of the
// digest: the same data file gives the same identifier.
std::string UuidUrn(const Sha256& digest) {
  std::array<std::uint8_t, 16> bytes{};
  std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  // The high half of byte 6 carries the version and the top two bits of byte 8 the variant, as the
  // UUID layout demands. A digest byte 0x3c at position 6 becomes 0x8c; the other bits of the
  // digest stay.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x80);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string urn = "urn:uuid:";
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (k == 4 || k == 6 || k == 8 || k == 10) urn += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", bytes[k]);
    urn += hex;
  }
  return urn;
}

std::string KeyList() {
  std::string keys;
  for (const MetadataField& field : kMetadataFields) keys += (keys.empty() ? "" : ", ") + std::string(KeyOf(field));
  return keys;
}

}  // namespace

// The order of the first three checks matters: the value is quoted in a message only once it is
// known to be UTF-8, not blank and free of control characters. The value is not trimmed for the
// later checks, so " hu" is no language tag; ParseMetadata trims before it calls.
std::string UnfitValue(std::string_view name, MetadataCheck check, std::string_view value) {
  const std::string bare(name);
  if (!platform::WellFormedUtf8(value)) return bare + " is not UTF-8";
  if (Trimmed(value).empty()) return bare + " is empty";
  if (HasControlCharacter(value)) return bare + " holds a control character";
  const std::string named = bare + " \"" + std::string(value) + "\" is ";
  switch (check) {
    case MetadataCheck::kText: break;
    case MetadataCheck::kLanguage:
      if (!IsLanguageTag(value)) return named + "not a language tag such as hu or en-GB";
      break;
    case MetadataCheck::kDate:
      if (!IsDate(value)) return named + "not a day, month or year of the calendar (YYYY-MM-DD, YYYY-MM or YYYY)";
      break;
    case MetadataCheck::kIdentifier:
      // The prefix counts in any letter case. substr(9) runs only after nine characters have
      // matched, so it cannot start past the end; identifiers of other forms pass as plain text.
      if (Lowered(value.substr(0, 9)) == "urn:uuid:" && !IsUuid(value.substr(9))) {
        return named + "no UUID after urn:uuid: (8-4-4-4-12 hexadecimal digits)";
      }
      break;
  }
  return "";
}

MetadataValues ParseMetadata(std::string_view text, std::string_view shown) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  MetadataValues values;
  // The line on which each field was first given; 0 means not yet, which works because lines count
  // from 1.
  std::array<int, std::size(kMetadataFields)> given_on{};
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Throws every time, so the code after a failed check may rely on the check having held.
    const auto fail = [&](const std::string& why) {
      throw ToolError(std::string(shown) + ":" + std::to_string(number) + ": " + why);
    };
    if (!platform::WellFormedUtf8(line)) fail("not UTF-8");
    const std::string_view content = Trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    // Only the first colon separates, so "identifier: urn:uuid:..." keeps the colons in its value.
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) fail("not a \"key: value\" line");
    const std::string key = Lowered(Trimmed(content.substr(0, colon)));
    const auto* field = std::find_if(std::begin(kMetadataFields), std::end(kMetadataFields),
                                     [&](const MetadataField& f) { return KeyOf(f) == key; });
    if (field == std::end(kMetadataFields)) {
      fail(HasControlCharacter(key) ? "a control character in the key"
                                    : "unknown key \"" + key + "\" (the keys: " + KeyList() + ")");
    }
    const std::size_t index = static_cast<std::size_t>(field - std::begin(kMetadataFields));
    if (given_on[index] != 0) fail(key + " given again (first on line " + std::to_string(given_on[index]) + ")");
    const std::string_view value = Trimmed(content.substr(colon + 1));
    // A key with nothing after its colon fails here as empty, so the file cannot blank out a
    // default.
    if (const std::string why = UnfitValue(key, field->check, value); !why.empty()) fail(why);
    values[index] = std::string(value);
    given_on[index] = number;
  }
  return values;
}

std::filesystem::path MetadataFileOf(const std::filesystem::path& issue) {
  // The extension is appended to the whole name, not put in place of the existing one.
  return issue.string() + kMetadataExtension;
}

MetadataValues ReadMetadataFile(const std::filesystem::path& file) {
  const std::string shown = file.string();
  // Not blocking: a FIFO standing there is refused below, not waited for.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  if (fd < 0) throw ToolError("cannot open " + shown + ": " + host_zip::HostErrorWords(errno));
  // Closes the descriptor on every way out from here, the throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw ToolError("cannot read " + shown + ": " + host_zip::HostErrorWords(errno));
  if (!S_ISREG(st.st_mode)) throw ToolError(shown + " is no plain file: the metadata file must be one");
  if (static_cast<std::uint64_t>(st.st_size) > kMetadataFileLimit) {
    throw ToolError(shown + " is longer than 64 KiB, too long for a metadata file");
  }
  // The one byte beyond the limit shows that a file is too long. It also leaves room to read after
  // exactly 65536 bytes, so that a result of 0 then means the end of the file and not a full
  // buffer.
  std::string text(kMetadataFileLimit + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ToolError("cannot read " + shown + ": " + host_zip::HostErrorWords(errno));
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    // Grown since it was looked at.
    if (size > kMetadataFileLimit) throw ToolError(shown + " is longer than 64 KiB, too long for a metadata file");
  }
  text.resize(size);
  return ParseMetadata(text, shown);
}

// The values in `given` are used as they come, so they should already have passed UnfitValue. The
// metadata file is read even when `given` fills every field, so an error in it still stops the
// export.
ExportMetadata ResolveMetadata(const MetadataValues& given, const std::filesystem::path& issue,
                               std::uint32_t newest_dos_date_time) {
  const MetadataValues file = ReadMetadataFile(MetadataFileOf(issue));
  ExportMetadata metadata;
  metadata.modified = W3cDateTime(newest_dos_date_time);
  metadata.title = common::kIssueName;
  metadata.language = kDefaultLanguage;
  // The first ten characters are the day, "1999-03-15" of "1999-03-15T12:00:00Z". A date from
  // either source replaces this one but leaves `modified` alone.
  metadata.date = metadata.modified.substr(0, 10);
  for (std::size_t k = 0; k < std::size(kMetadataFields); ++k) {
    const std::optional<std::string>& value = given[k] ? given[k] : file[k];
    if (value) metadata.*kMetadataFields[k].value = *value;
  }
  // Comes after the loop so that the data file is hashed only when no source named an identifier.
  if (metadata.identifier.empty()) metadata.identifier = UuidUrn(Sha256OfFile(issue));
  return metadata;
}

}  // namespace qv::tools
