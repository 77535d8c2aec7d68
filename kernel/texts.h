// Every text the graphical reader shows, as code page 437 bytes (0xFE is
// the square bullet, 0x93 and 0x96 the Hungarian ő and ű). Hex escapes stop
// at the first non-hex character, so a string is split wherever a hex digit
// follows an escape.
#pragma once

#include <string_view>

#include "common/issue_name.h"

namespace qv::kernel::texts {

inline constexpr std::string_view kBanner = "Quenvora #1 - Kernel ";
inline constexpr std::string_view kVersion = "V1.0";
inline constexpr std::string_view kAllocating = "\xFE Mem\xA2riafoglal\xA0s...";
inline constexpr std::string_view kUnpacking = "\xFE Kicsomagolok, l\x82" "cci v\xA0rj...";
inline constexpr std::string_view kParsing = "\xFE \x90rtelmezek, v\xA0rj...";
inline constexpr std::string_view kCheckingSkin = "\xFE Skin ellen\x93rz\x82s...";
inline constexpr std::string_view kBadSkin = "Hib\xA0s skin a parancssorban.";
inline constexpr std::string_view kDefaultSkin = "Alap\x82rtelmezett skin haszn\xA0lata.";
inline constexpr std::string_view kScreen = "\xFE K\x82perny\x93:";
inline constexpr std::string_view kNoVideo = "A te g\x82peden az \xA3js\xA0g nem fog futni, bocsi.";
inline constexpr std::string_view kRunTextReader = "Ind\xA1tsd el ink\xA0" "bb a qvtext.ex\x82t!";
inline constexpr std::string_view kLoading = "QuEnVoRa bet\x94lt\x82se, l\x82gyszi v\xA0rj egy picit!";
inline constexpr std::string_view kIssueLine = " QuEnVoRa #1                     ";
static_assert(kIssueLine.substr(1, common::kIssueName.size()) == common::kIssueName);
inline constexpr std::string_view kPageLabel = "Oldal: ";
inline constexpr std::string_view kFileSizeError = "Fatal: error <> filesize";
inline constexpr std::string_view kSaveFilePrefix = "QV#1save.";

// Our own notes on input past the reader's limits or images that cannot be
// decoded; the name or number they concern follows them on the same line.
// "The contents script is too long; I read only its beginning:"
inline constexpr std::string_view kScriptTooLong = "A tartalomjegyz\x82k t\xA3l hossz\xA3, csak az elej\x82t olvasom: ";
// "More than 500 entries; the rest are left out of the contents:"
inline constexpr std::string_view kTooManyEntries = "500-n\xA0l t\x94" "bb t\x82tel, a t\x94" "bbi kimarad: ";
// "The article is too long; only its beginning shows:"
inline constexpr std::string_view kArticleTooLong = "A cikk t\xA3l hossz\xA3, csak az eleje l\xA0tszik: ";
// "The article is longer than 65536 lines; only its beginning shows:"
inline constexpr std::string_view kArticleTooManyLines = "A cikk 65536 sorn\xA0l hosszabb, csak az eleje l\xA0tszik: ";
// "Faulty picture, a grey sheet in its place:"
inline constexpr std::string_view kBadImage = "Hib\xA0s k\x82p, sz\x81rke lap a hely\x82n: ";

// "Faulty mouse pointer, the arrow stays:"
inline constexpr std::string_view kBadCursor = "Hib\xA0s eg\x82rmutat\xA2, marad a ny\xA1l: ";

}  // namespace qv::kernel::texts
