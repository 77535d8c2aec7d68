// What an export says of the issue as a whole: its title, language, date,
// identifier, publisher and author, in the e-book's package document and
// in the head of every web page (the language on every page of both).
// Each comes from the first source that gives it: the command line
// (`--title VALUE`, ...), the metadata file beside the issue's data file
// (ISSUE.meta, "key: value" lines in UTF-8), the defaults (the readers'
// issue name, Hungarian, the day of the issue's newest time stamp, a
// urn:uuid made from the data file's SHA-256, no publisher, no author).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::tools {

struct ExportMetadata {
  std::string title;       // "QuEnVoRa #1"
  std::string language;    // a language tag: "hu"
  std::string date;        // "1999", "1999-03" or "1999-03-15"
  std::string identifier;  // "urn:uuid:...", or whatever the user gives
  std::string publisher;   // empty where not known
  std::string author;      // empty where not known
  // Not to be given: the issue's newest time stamp, "1999-03-15T12:00:00Z".
  std::string modified;
};

// How a value is checked before it is used.
enum class MetadataCheck {
  kText,        // well-formed UTF-8, no control character, not blank
  kLanguage,    // a language tag: 2 to 8 letters, then "-" and 1 to 8 letters or digits
  kDate,        // a day, a month or a year that exists: YYYY-MM-DD, YYYY-MM, YYYY
  kIdentifier,  // text; a urn:uuid: one is a well-formed UUID
};

// A field as the command line and the metadata file name it.
struct MetadataField {
  std::string_view option;  // "--title"; without the dashes, the file's key (in any case)
  std::string ExportMetadata::*value;
  MetadataCheck check;
  std::string_view help;  // the option's line in the usage, after "  --title VALUE  "
};

inline constexpr MetadataField kMetadataFields[] = {
    {"--title", &ExportMetadata::title, MetadataCheck::kText, "the title (\"QuEnVoRa #1\")"},
    {"--language", &ExportMetadata::language, MetadataCheck::kLanguage, "the language tag of the texts (\"hu\")"},
    {"--date", &ExportMetadata::date, MetadataCheck::kDate, "YYYY-MM-DD, YYYY-MM or YYYY (the newest member's day)"},
    {"--identifier", &ExportMetadata::identifier, MetadataCheck::kIdentifier,
     "the identifier (a urn:uuid: from the SHA-256 of ISSUE)"},
    {"--publisher", &ExportMetadata::publisher, MetadataCheck::kText, "the publisher (none)"},
    {"--author", &ExportMetadata::author, MetadataCheck::kText, "the author or editor (none)"},
};

// "title" for "--title".
constexpr std::string_view KeyOf(const MetadataField& field) { return field.option.substr(2); }

// What one source gives, by the index of the field in kMetadataFields;
// unset where it says nothing.
using MetadataValues = std::array<std::optional<std::string>, std::size(kMetadataFields)>;

// Empty when `value` passes `check`, else the sentence that says why not,
// naming it as `name`: "date \"1999-02-30\" is not a day, ...", or
// without the value where it is blank or cannot be shown ("title is empty").
std::string UnfitValue(std::string_view name, MetadataCheck check, std::string_view value);

// The metadata file's text: one "key: value" a line (spaces around the
// value dropped), blank lines and lines starting with '#' skipped, LF or
// CR LF line ends, a leading byte order mark dropped. Throws ToolError
// "SHOWN:LINE: why" for a line of any other form, an unknown or repeated
// key, a value unfit for its field, or bytes that are not UTF-8.
MetadataValues ParseMetadata(std::string_view text, std::string_view shown);

// The metadata file of an issue's data file: its name with ".meta" added
// (quenvora.dat.meta).
std::filesystem::path MetadataFileOf(const std::filesystem::path& issue);

// The values of the metadata file, none when no file stands there. Throws
// ToolError when one stands there that cannot be read, is no plain file or
// is longer than 64 KiB, or ParseMetadata's.
MetadataValues ReadMetadataFile(const std::filesystem::path& file);

// `given` (the command line's values) over the metadata file of the data
// file `issue` over the defaults.
ExportMetadata ResolveMetadata(const MetadataValues& given, const std::filesystem::path& issue,
                               std::uint32_t newest_dos_date_time);

}  // namespace qv::tools
