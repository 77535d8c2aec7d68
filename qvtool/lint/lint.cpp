// The checks of qvtool lint. Scripts and articles are read the way each
// reader reads them: script.ss and stext.ss through the shared line syntax
// (common/contents_script.h) with each reader's kind letters and limits,
// articles through the graphical pager's SplitArticle and the text reader's
// line reader (common/text_file.h).
#include "qvtool/lint/lint.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/article_text.h"
#include "common/contents_script.h"
#include "common/contents_table.h"
#include "common/text_file.h"
#include "common/text_reader_limits.h"
#include "gfx/font_file.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "qvtool/issue/issue_contents.h"
#include "qvtool/shared/on_cores.h"
#include "qvtool/shared/result_words.h"

namespace qv::tools {
namespace {

constexpr char kTextScriptName[] = "stext.ss";
constexpr char kTitlePictureName[] = "qvtext.asc";
constexpr char kStopsWithTwo[] = "the reader stops with run-time error 2";
constexpr char kIntroStopsWithTwo[] = "the intro stops with run-time error 2";

struct SkinMember {
  const char* name;
  PictureFormat format;
  bool full_screen;
};

// The skin members the graphical reader loads from the issue, in its order.
constexpr SkinMember kSkinMembers[] = {
    {"load.jpg", PictureFormat::kJpeg, true},   {"back.gif", PictureFormat::kGif, false},
    {"bal.gif", PictureFormat::kGif, false},    {"jobb.gif", PictureFormat::kGif, false},
    {"lemez.gif", PictureFormat::kGif, false},  {"presents.jpg", PictureFormat::kJpeg, true},
    {"end.jpg", PictureFormat::kJpeg, true},    {"!.BMP", PictureFormat::kBmp, false},
};

class Linter {
 public:
  explicit Linter(const IssueArchive& issue) : issue_(issue) {}

  std::vector<LintFinding> Run() {
    CheckMembers();
    CheckFont();
    CheckSkin();
    CheckGraphicalScript();
    CheckTextScript();
    if (!issue_.Read(kTitlePictureName)) {
      Add(kTitlePictureName, 0, LintReader::kQvtext, "missing from the issue", kIntroStopsWithTwo);
    }
    RunPictureChecks();
    return std::move(findings_);
  }

 private:
  using PictureCheck = std::function<void(const PictureFacts&)>;

  // A picture's check, waiting for the picture to be decoded.
  struct PendingPicture {
    std::size_t findings_before;
    std::vector<std::uint8_t> bytes;
    PictureCheck check;
    PictureFacts facts;
  };

  void Add(std::string file, long line, LintReader reader, std::string problem, std::string effect) {
    findings_.push_back({std::move(file), line, reader, std::move(problem), std::move(effect)});
  }

  void CheckPicture(std::vector<std::uint8_t> bytes, PictureCheck check) {
    pending_pictures_.push_back({findings_.size(), std::move(bytes), std::move(check), {}});
  }

  // The pictures decoded all at once on the usable cores, and each check's
  // findings put where they would have been had it run in its turn.
  void RunPictureChecks() {
    ForEachOnCores(pending_pictures_.size(), 1, [this](std::size_t i) {
      pending_pictures_[i].facts = ExaminePicture(pending_pictures_[i].bytes);
    });
    std::vector<LintFinding> others = std::move(findings_);
    findings_.clear();
    std::size_t next = 0;
    for (std::size_t i = 0; i <= others.size(); ++i) {
      for (; next < pending_pictures_.size() && pending_pictures_[next].findings_before == i; ++next) {
        pending_pictures_[next].check(pending_pictures_[next].facts);
      }
      if (i < others.size()) findings_.push_back(std::move(others[i]));
    }
  }

  // Members the archive reader refuses: an unknown method, encryption, a
  // damaged header or CRC, a name that leaves the folder.
  void CheckMembers() {
    for (const IssueMember& member : issue_.members()) {
      if (member.result == archive::kOk) continue;
      Add(platform::Cp437ToUtf8(member.name), 0, LintReader::kBoth, ResultWords(member.result, member.method),
          "the readers extract no file of it");
    }
  }

  void CheckFont() {
    const auto font = issue_.Read(kFontName);
    if (!font) {
      Add(kFontName, 0, LintReader::kBoth, "missing from the issue", kStopsWithTwo);
    } else if (font->size() < gfx::kFontBytes) {
      Add(kFontName, 0, LintReader::kBoth, std::to_string(font->size()) + " bytes, not 4096",
          "the reader stops with run-time error 100 (a short read)");
    } else if (font->size() > gfx::kFontBytes) {
      Add(kFontName, 0, LintReader::kBoth, std::to_string(font->size()) + " bytes, not 4096",
          "only the first 4096 bytes are used");
    }
  }

  void CheckSkin() {
    for (const SkinMember& skin : kSkinMembers) {
      const auto bytes = issue_.Read(skin.name);
      if (!bytes) {
        Add(skin.name, 0, LintReader::kKernel, "missing from the issue", kStopsWithTwo + std::string(" at start"));
        continue;
      }
      CheckPicture(std::move(*bytes), [this, &skin](const PictureFacts& facts) { CheckSkinPicture(skin, facts); });
    }
  }

  void CheckSkinPicture(const SkinMember& skin, const PictureFacts& facts) {
    if (facts.format != skin.format || !facts.decodes) {
      Add(skin.name, 0, LintReader::kKernel,
          facts.format != skin.format ? std::string("not a ") + PictureFormatName(skin.format) + " picture"
                                      : std::string("the ") + PictureFormatName(skin.format) + " picture does not decode",
          "the reader cannot load it and draws a plain grey sheet in its place");
    } else if (skin.full_screen && (facts.width != kScreenWidth || facts.height != kScreenHeight)) {
      Add(skin.name, 0, LintReader::kKernel, PictureSizeText(facts) + ", not 640×480",
          "drawn at the top left, cut at the screen's edges or leaving the rest of the screen as it was");
    } else if (skin.format == PictureFormat::kBmp && (facts.width > kScreenWidth || facts.height > kScreenHeight)) {
      Add(skin.name, 0, LintReader::kKernel, "the pointer is " + PictureSizeText(facts) + ", larger than the screen",
          "the pointer cannot be shown whole");
    }
  }

  // A member that an entry names: the name itself, then whether it is there.
  std::optional<std::vector<std::uint8_t>> EntryMember(const std::string& script, long line, LintReader reader,
                                                       const std::string& name, const std::string& missing_effect) {
    const std::string shown = platform::Cp437ToUtf8(name);
    if (name.empty()) {
      Add(script, line, reader, "the member name is empty",
          "the reader's extraction of an empty name extracts every member of the issue");
      return std::nullopt;
    }
    if (!platform::StaysInCurrentDirectory(name)) {
      Add(script, line, reader, "the member name " + shown + " leaves the current folder",
          "the reader refuses it: " + std::string(kStopsWithTwo));
      return std::nullopt;
    }
    auto bytes = issue_.Read(name);
    if (!bytes) Add(script, line, reader, "the member " + shown + " is not in the issue", missing_effect);
    return bytes;
  }

  // The lines of a script as the readers collect them, each with its number;
  // a script over 32767 bytes is read as far as the buffer holds.
  std::vector<std::string> ScriptLines(const std::string& script, std::span<const std::uint8_t> bytes,
                                       LintReader reader) {
    if (bytes.size() > common::kScriptCapacityBytes) {
      Add(script, 0, reader, std::to_string(bytes.size()) + " bytes, more than 32767",
          "only the first 32767 bytes are read: the entries after them are lost");
      bytes = bytes.first(common::kScriptCapacityBytes);
    }
    std::vector<std::string> lines;
    common::ForEachScriptLine(bytes, [&](std::string& line) { lines.push_back(line); });
    return lines;
  }

  // The fields of one line, or a finding on why it has none.
  std::optional<common::EntryLineFields> Fields(const std::string& script, long number, const std::string& line,
                                                LintReader reader) {
    auto fields = common::SplitEntryLine(line);
    if (fields) return fields;
    const std::size_t marker = line.find('@');
    std::string problem = marker == std::string::npos ? "no entry marker '@'"
                          : marker + 36 >= line.size() ? "the line ends inside the title (34 characters after '@' and the kind letter)"
                                                       : "no '#' after the member name";
    Add(script, number, reader, "malformed line: " + problem, "the reader makes no entry of it");
    return std::nullopt;
  }

  void CheckGraphicalScript() {
    const auto script = issue_.Read(kGraphicalScriptName);
    if (!script) {
      Add(kGraphicalScriptName, 0, LintReader::kKernel, "missing from the issue", kStopsWithTwo + std::string(" at start"));
      return;
    }
    const std::vector<std::string> lines = ScriptLines(kGraphicalScriptName, *script, LintReader::kKernel);
    int entries = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const long number = static_cast<long>(i + 1);
      const auto fields = Fields(kGraphicalScriptName, number, lines[i], LintReader::kKernel);
      if (!fields) continue;
      if (++entries == common::kContentsCapacity + 1) {
        Add(kGraphicalScriptName, number, LintReader::kKernel, "more than 500 entries",
            "this entry and all after it are left out");
      }
      if (entries > common::kContentsCapacity) continue;
      const std::string name(fields->member_name);
      switch (fields->kind_letter) {
        case 'R': break;
        case 'C':
          if (auto text = EntryMember(kGraphicalScriptName, number, LintReader::kKernel, name,
                                      kStopsWithTwo + std::string(" when the article is opened"))) {
            CheckKernelArticle(platform::Cp437ToUtf8(name), *text);
          }
          break;
        case 'G':
          if (auto picture = EntryMember(kGraphicalScriptName, number, LintReader::kKernel, name,
                                         kStopsWithTwo + std::string(" when the picture is shown"))) {
            const std::string shown = platform::Cp437ToUtf8(name);
            CheckPicture(std::move(*picture),
                         [this, number, shown](const PictureFacts& facts) { CheckPictureEntry(number, shown, facts); });
          }
          break;
        case 'Z':
          EntryMember(kGraphicalScriptName, number, LintReader::kKernel, name, "a click on it does nothing");
          break;
        default:
          Add(kGraphicalScriptName, number, LintReader::kKernel,
              "unknown kind letter '" + platform::Cp437ToUtf8(std::string(1, fields->kind_letter)) + "'",
              "the entry is drawn in white and a click on it does nothing");
      }
    }
  }

  void CheckPictureEntry(long number, const std::string& shown, const PictureFacts& facts) {
    switch (ViewOnScreen(facts)) {
      case ScreenPictureView::kWhole: break;
      case ScreenPictureView::kGreyNotJpeg:
        Add(kGraphicalScriptName, number, LintReader::kKernel, "the picture " + shown + " is not a JPEG picture",
            "the reader loads picture entries as JPEG only: a plain grey screen is shown instead");
        break;
      case ScreenPictureView::kGreyNotDecoding:
        Add(kGraphicalScriptName, number, LintReader::kKernel, "the picture " + shown + " does not decode",
            "a plain grey screen is shown instead");
        break;
      case ScreenPictureView::kOtherSize:
        Add(kGraphicalScriptName, number, LintReader::kKernel,
            "the picture " + shown + " is " + PictureSizeText(facts) + ", not 640×480",
            "drawn at the top left, cut at the screen's edges or over the contents page");
        break;
    }
  }

  // Each article once per reader, however many entries name it.
  void CheckKernelArticle(const std::string& shown, std::span<const std::uint8_t> text) {
    if (!kernel_articles_.insert(shown).second) return;
    if (text.empty()) {
      Add(shown, 0, LintReader::kBoth, "the article is empty", "an empty page");
      return;
    }
    if (text.size() > common::kArticleCapacityBytes) {
      Add(shown, 0, LintReader::kKernel, std::to_string(text.size()) + " bytes, more than 512 KiB",
          "only the first 524288 bytes are read");
    }
    const auto kept = text.first(std::min(text.size(), common::kArticleCapacityBytes));
    const common::ArticleLines article = common::SplitArticle(kept);
    if (article.lines_left_out) {
      Add(shown, 0, LintReader::kKernel, "more than 65536 lines", "the lines after line 65536 are not shown");
    }
    const auto last_cr = std::find(kept.rbegin(), kept.rend(), std::uint8_t{0x0D});
    const std::size_t after = static_cast<std::size_t>(last_cr - kept.rbegin());
    if (last_cr == kept.rend()) {
      Add(shown, 1, LintReader::kKernel, "no line end (CR) in the article", "the article shows no line");
    } else if (after > 1) {
      Add(shown, static_cast<long>(article.lines.size()) + 1, LintReader::kKernel,
          "the last line has no line end", "text after the last CR LF is not shown");
    } else if (after == 0) {
      Add(shown, static_cast<long>(article.lines.size()), LintReader::kKernel, "the article ends in a CR without LF",
          "the last line is shown, but the byte the pager skips after each CR is missing (a reader "
          "that does not test for the end there reads past the text)");
    }
  }

  void CheckTextScript() {
    const auto script = issue_.Read(kTextScriptName);
    if (!script) {
      Add(kTextScriptName, 0, LintReader::kQvtext, "missing from the issue", kIntroStopsWithTwo);
      return;
    }
    const std::vector<std::string> lines = ScriptLines(kTextScriptName, *script, LintReader::kQvtext);
    int entries = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const long number = static_cast<long>(i + 1);
      const auto fields = Fields(kTextScriptName, number, lines[i], LintReader::kQvtext);
      if (!fields) continue;
      if (++entries == common::kTextContentsCapacity + 1) {
        Add(kTextScriptName, number, LintReader::kQvtext, "more than 500 entries",
            "this entry and all after it are left out");
      }
      if (entries > common::kTextContentsCapacity) continue;
      std::string name(fields->member_name);
      if (name.size() > common::kTextFileNameCapacity) {
        name.resize(common::kTextFileNameCapacity);
        Add(kTextScriptName, number, LintReader::kQvtext,
            "the member name " + platform::Cp437ToUtf8(std::string(fields->member_name)) + " is longer than 13 characters",
            "the reader cuts it to " + platform::Cp437ToUtf8(name));
      }
      if (fields->kind_letter == 'R') continue;
      if (fields->kind_letter != 'C') {
        Add(kTextScriptName, number, LintReader::kQvtext,
            "kind letter '" + platform::Cp437ToUtf8(std::string(1, fields->kind_letter)) + "' (the text reader knows R and C)",
            "the entry is drawn like a section and Enter does nothing on it");
        continue;
      }
      if (auto text = EntryMember(kTextScriptName, number, LintReader::kQvtext, name,
                                  kStopsWithTwo + std::string(" when the article is opened"))) {
        CheckTextArticle(name, std::move(*text));
      }
    }
  }

  void CheckTextArticle(const std::string& name, std::vector<std::uint8_t> text) {
    const std::string shown = platform::Cp437ToUtf8(name);
    if (!text_articles_.insert(shown).second) return;
    common::TextFileReader reader(std::move(text));
    long lines = 0;
    long long_lines = 0;
    long first_long = 0;
    do {
      ++lines;
      if (reader.ReadLine(common::kTextArticleLineCapacity + 1).size() > common::kTextArticleLineCapacity) {
        if (long_lines++ == 0) first_long = lines;
      }
    } while (!reader.AtEnd());
    if (lines > common::kTextArticleLineSlots) {
      Add(shown, common::kTextArticleLineSlots + 1, LintReader::kQvtext, std::to_string(lines) + " lines, more than 1000",
          "the lines after line 1000 are not shown");
    }
    if (long_lines > 0) {
      Add(shown, first_long, LintReader::kQvtext,
          std::to_string(long_lines) + (long_lines == 1 ? " line is" : " lines are") + " longer than 73 characters" +
              (long_lines == 1 ? "" : " (this is the first)"),
          "the reader shows the first 73 characters of each");
    }
  }

  const IssueArchive& issue_;
  std::vector<LintFinding> findings_;
  std::vector<PendingPicture> pending_pictures_;
  std::set<std::string> kernel_articles_;
  std::set<std::string> text_articles_;
};

const char* ReaderName(LintReader reader) {
  switch (reader) {
    case LintReader::kKernel: return "kernel";
    case LintReader::kQvtext: return "qvtext";
    case LintReader::kBoth: break;
  }
  return "both readers";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<LintFinding> LintIssue(const IssueArchive& issue) { return Linter(issue).Run(); }

std::string FindingText(const LintFinding& f) {
  return f.file + (f.line > 0 ? ":" + std::to_string(f.line) : "") + ": " + ReaderName(f.reader) + ": " + f.problem +
         ": " + f.effect;
}

std::string FindingsJson(const std::vector<LintFinding>& findings) {
  std::string json = "{\"clean\": " + std::string(findings.empty() ? "true" : "false") + ", \"findings\": [";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const LintFinding& f = findings[i];
    json += std::string(i == 0 ? "\n" : ",\n") + "  {\"file\": " + JsonString(f.file) +
            ", \"line\": " + std::to_string(f.line) + ", \"reader\": " + JsonString(ReaderName(f.reader)) +
            ", \"problem\": " + JsonString(f.problem) + ", \"effect\": " + JsonString(f.effect) + "}";
  }
  return json + (findings.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace qv::tools
