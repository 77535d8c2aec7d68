// Member names on the Linux host: a member's name as it is stored, turned
// into UTF-8 (the Unicode Path field when its CRC matches, the name itself
// under the UTF-8 flag; an unflagged name from a Unix host as it stands when
// it is well-formed UTF-8, as Info-ZIP's zip 3.0 writes them, unless a code
// page was told; else converted by iconv from the archive's code page,
// CP437 unless told), split into folders only after the conversion (a CP932
// character may hold byte 0x5C). Its "." components and empty ones are
// dropped (bsdtar writes "./dir/"); it is refused when it is absolute, has a
// ".." component (even one that stays inside, as bsdtar refuses it), a
// component that ends in a dot or one longer than a file name may be.
//
// The name shown on the terminal is the stored code page 437 through the
// project's one table (standard glyphs for anyone's archive, the
// magazine's ő and ű for its data files), or the UTF-8 name with every
// control character written as \xNN: a name never reaches the terminal raw.
// It is the name as stored, "./" and all, as list and test show it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "qvtool/extract/archive_model.h"

namespace qv::host_zip {

struct HostName {
  std::string path;     // UTF-8, '/' between components, no '/' at either end;
                        // empty for a folder that names the target itself ("./")
  std::string shown;    // for messages and listings
  std::string refusal;  // empty, or why no file may be made of it
};

// A converter from one code page to UTF-8, opened once for a whole run.
class NameConverter {
 public:
  // `charset`: the code page of every unflagged name (-O); nothing: CP437,
  // but UTF-8 for a well-formed name from a Unix host. Throws ArchiveError
  // when iconv does not know the charset.
  NameConverter(const std::optional<std::string>& charset, platform::Cp437Glyphs glyphs);
  ~NameConverter();
  NameConverter(const NameConverter&) = delete;
  NameConverter& operator=(const NameConverter&) = delete;

  HostName Convert(const Member& member) const;
  // Whether the member's name or comment `text` is UTF-8 as it stands:
  // under the UTF-8 flag, or by the Unix rule above.
  bool TakenAsUtf8(const Member& member, std::string_view text) const;
  // A comment for the terminal, line by line (CR LF or LF between lines),
  // in the archive's code page (`utf8`: as it stands) as names are.
  std::string ShownComment(std::string_view bytes, bool utf8) const;

 private:
  // The bytes in the code page as UTF-8; false when a byte has no form.
  bool ToUtf8(std::string_view bytes, std::string& out) const;

  void* iconv_;  // iconv_t
  bool cp437_;
  bool charset_told_;
  platform::Cp437Glyphs glyphs_;
};

// Why the '/'-separated UTF-8 `path` may not be made below the target
// folder (absolute, a "." or ".." component, a component ending in a dot
// or longer than NAME_MAX bytes, a NUL byte, empty), or empty when it may.
std::string PathRefusal(std::string_view path);

// True when iconv can convert from `charset` to UTF-8.
bool CharsetKnown(const std::string& charset);

// `utf8` with control characters (C0, DEL, C1) and bytes that are no
// UTF-8 written as \xNN.
std::string ShownText(std::string_view utf8);

}  // namespace qv::host_zip
