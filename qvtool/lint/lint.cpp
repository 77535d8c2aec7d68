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
#include "qvtool/issue/pager_changes.h"
#include "qvtool/shared/on_cores.h"
#include "qvtool/shared/result_words.h"

namespace qv::tools {
namespace {

constexpr char kTextScriptName[] = "stext.ss";
constexpr char kTitlePictureName[] = "qvtext.asc";
// Begins an effect; the entry checks append when it happens, such as " when the article is
// opened".
constexpr char kStopsWithTwo[] = "the reader stops with run-time error 2";
constexpr char kStartsAndStops[] = "the reader stops with run-time error 2 as it starts";
constexpr char kNoEntry[] = "the reader makes no entry of it";

// The format a skin member must have, and whether it must also measure exactly 640×480 to pass.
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

// Findings of the two readers that say the same of the same place, as one
// finding of both.
std::vector<LintFinding> Joined(std::vector<LintFinding> findings) {
  std::vector<LintFinding> joined;
  for (LintFinding& finding : findings) {
    const auto same = std::find_if(joined.begin(), joined.end(), [&](const LintFinding& f) {
      return f.reader != finding.reader && f.reader != LintReader::kBoth && finding.reader != LintReader::kBoth &&
             f.file == finding.file && f.line == finding.line && f.problem == finding.problem &&
             f.effect == finding.effect;
    });
    if (same != joined.end()) {
      same->reader = LintReader::kBoth;
    } else {
      joined.push_back(std::move(finding));
    }
  }
  return joined;
}

// Collects the findings of one issue. The checks append to one list in the order they run, and
// that order is the order of the report. Pictures are only queued on the way and judged at the
// end. Run moves the list out, so a Linter serves for a single run.
class Linter {
 public:
  explicit Linter(const IssueArchive& issue) : issue_(issue) {}

  std::vector<LintFinding> Run() {
    CheckMembers();
    CheckFont();
    CheckSkin();
    CheckGraphicalScript();
    CheckTextScript();
    // Only whether the title picture can be read is checked, not what it holds.
    if (!issue_.Read(kTitlePictureName)) {
      Add(kTitlePictureName, 0, LintReader::kQvtext, issue_.WhyUnread(kTitlePictureName),
          "the reader stops with run-time error 2 when Enter at the end of its intro asks for the title picture");
    }
    // Has to follow all the checks that queue pictures, and come before the joining, which needs
    // the complete list.
    RunPictureChecks();
    return Joined(std::move(findings_));
  }

 private:
  using PictureCheck = std::function<void(const PictureFacts&)>;

  // A picture's check, waiting for the picture to be decoded.
  struct PendingPicture {
    // How many findings existed when the picture was queued, which is the place its own findings
    // belong.
    std::size_t findings_before;
    std::vector<std::uint8_t> bytes;
    PictureCheck check;
    // Empty until RunPictureChecks fills it in, just before the check is called.
    PictureFacts facts;
  };

  void Add(std::string file, long line, LintReader reader, std::string problem, std::string effect) {
    findings_.push_back({std::move(file), line, reader, std::move(problem), std::move(effect)});
  }
  void Add(std::string file, LintReader reader, PagerChange change) {
    Add(std::move(file), change.line, reader, std::move(change.problem), std::move(change.effect));
  }

  // Takes over the bytes and returns at once. The check runs after the caller has returned, so it
  // must not hold references to the caller's local variables.
  void CheckPicture(std::vector<std::uint8_t> bytes, PictureCheck check) {
    pending_pictures_.push_back({findings_.size(), std::move(bytes), std::move(check), {}});
  }

  // The pictures decoded all at once on the usable cores, and each check's
  // findings put where they would have been had it run in its turn.
  void RunPictureChecks() {
    // Each call writes only the facts of its own element, so the calls share nothing they change.
    // The checks stay out of this step because they append to the common list of findings.
    ForEachOnCores(pending_pictures_.size(), 1, [this](std::size_t i) {
      pending_pictures_[i].facts = ExaminePicture(pending_pictures_[i].bytes);
    });
    // The list is set aside and emptied so that the checks, which append to it through Add, can be
    // interleaved with the earlier findings as it is rebuilt.
    std::vector<LintFinding> others = std::move(findings_);
    findings_.clear();
    std::size_t next = 0;
    // Runs one step past the last finding, for pictures queued after it. With 2 findings and
    // pictures queued at 0, 2 and 2, the first check runs before finding 0 and the other two after
    // finding 1. The places never decrease along the queue, so a single index into it is enough.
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
    // The name is turned from code page 437 into UTF-8, as the report is written in UTF-8.
    for (const IssueMember& member : issue_.members()) {
      if (member.result == archive::kOk) continue;
      Add(platform::Cp437ToUtf8(member.name), 0, LintReader::kBoth, ResultWords(member.result, member.method),
          "neither reader can extract it");
    }
  }

  void CheckFont() {
    const auto font = issue_.Read(kFontName);
    const std::string size = font ? "the font is " + std::to_string(font->size()) + " bytes long, not 4096" : "";
    // A missing font and a short one stop the readers, a long one does not; a font of exactly the
    // expected size gives no finding.
    if (!font) {
      Add(kFontName, 0, LintReader::kBoth, issue_.WhyUnread(kFontName),
          "both readers stop with run-time error 2 as they start");
    } else if (font->size() < gfx::kFontBytes) {
      Add(kFontName, 0, LintReader::kBoth, size,
          "both readers stop with run-time error 100 (a short read) as they load it");
    } else if (font->size() > gfx::kFontBytes) {
      Add(kFontName, 0, LintReader::kBoth, size, "both readers use its first 4096 bytes only");
    }
  }

  void CheckSkin() {
    for (const SkinMember& skin : kSkinMembers) {
      const auto bytes = issue_.Read(skin.name);
      if (!bytes) {
        Add(skin.name, 0, LintReader::kKernel, issue_.WhyUnread(skin.name), kStartsAndStops);
        continue;
      }
      // The reference to the skin entry may outlive this loop because it refers to an element of
      // the constant table, not to a local copy.
      CheckPicture(std::move(*bytes), [this, &skin](const PictureFacts& facts) { CheckSkinPicture(skin, facts); });
    }
  }

  // Reports the first fault only: wrong format, then failed decoding, then size. The size means
  // something only once the picture has decoded. GIF members have no rule on size, and a BMP of
  // exactly 640×480 still passes.
  void CheckSkinPicture(const SkinMember& skin, const PictureFacts& facts) {
    const std::string format = PictureFormatName(skin.format);
    if (facts.format != skin.format || !facts.decodes) {
      Add(skin.name, 0, LintReader::kKernel,
          facts.format != skin.format ? "the member is not a " + format + " picture"
                                      : "the member does not decode as a " + format + " picture",
          "the reader cannot load it and draws a plain grey sheet in its place");
    } else if (skin.full_screen && (facts.width != kScreenWidth || facts.height != kScreenHeight)) {
      Add(skin.name, 0, LintReader::kKernel, "the picture is " + PictureSizeText(facts) + ", not 640×480",
          "the reader draws it at the top left, cut at the screen's edges or leaving the rest of the screen as "
          "it was");
    } else if (skin.format == PictureFormat::kBmp && (facts.width > kScreenWidth || facts.height > kScreenHeight)) {
      Add(skin.name, 0, LintReader::kKernel, "the pointer is " + PictureSizeText(facts) + ", larger than the screen",
          "the reader cannot show the pointer whole");
    }
  }

  // A member that an entry names: the name itself, then whether it is there.
  std::optional<std::vector<std::uint8_t>> EntryMember(const std::string& script, long line, LintReader reader,
                                                       const std::string& name, const std::string& missing_effect) {
    // The name is judged only when the read fails. An empty name and one that leaves the folder
    // have effects of their own, which take precedence over the effect the caller gives for a
    // missing member. The finding stands at the script's line, so each entry that names a missing
    // member gets one.
    auto bytes = issue_.Read(name);
    if (bytes) return bytes;
    const std::string effect =
        name.empty() ? "the reader's extraction of an empty name extracts every member of the issue"
        : !platform::StaysInCurrentDirectory(name) ? "the reader refuses it and stops with run-time error 2"
                                                   : missing_effect;
    Add(script, line, reader, issue_.WhyUnread(name), effect);
    return std::nullopt;
  }

  // The lines of a script as the readers collect them, each with its number;
  // a script over 32767 bytes is read as far as the buffer holds.
  std::vector<std::string> ScriptLines(const std::string& script, std::span<const std::uint8_t> bytes,
                                       LintReader reader) {
    if (bytes.size() > common::kScriptCapacityBytes) {
      Add(script, 0, reader, "the script is " + std::to_string(bytes.size()) + " bytes long, more than 32767",
          "the reader reads its first 32767 bytes only: the entries after them are lost");
      // Only the view is shortened, and without regard to line ends, so the cut can fall inside a
      // line.
      bytes = bytes.first(common::kScriptCapacityBytes);
    }
    std::vector<std::string> lines;
    // Each line is copied, so the list stays valid after the script's bytes are gone. No line may
    // be skipped here: the callers take index + 1 as the line number.
    common::ForEachScriptLine(bytes, [&](std::string& line) { lines.push_back(line); });
    return lines;
  }

  // The fields of one line, or a finding on why it has none.
  std::optional<common::EntryLineFields> Fields(const std::string& script, long number, const std::string& line,
                                                LintReader reader) {
    auto fields = common::SplitEntryLine(line);
    if (fields) return fields;
    // Works out afterwards why the split refused the line. The '@', the kind letter and the 34
    // characters of title take 36 places, so the name starts at marker + 36. With '@' at index 4,
    // a line of 40 characters ends before the name; one of 41 has a name character, so the missing
    // '#' is blamed. The test for no marker must come first, since adding 36 to npos wraps round.
    const std::size_t marker = line.find('@');
    Add(script, number, reader,
        marker == std::string::npos ? "the line has no entry marker '@'"
        : marker + 36 >= line.size()
            ? "the line ends inside the title (the 34 characters after '@' and the kind letter)"
            : "the line has no '#' after the member name",
        kNoEntry);
    return std::nullopt;
  }

  void CheckGraphicalScript() {
    const auto script = issue_.Read(kGraphicalScriptName);
    if (!script) {
      Add(kGraphicalScriptName, 0, LintReader::kKernel, issue_.WhyUnread(kGraphicalScriptName), kStartsAndStops);
      return;
    }
    const std::vector<std::string> lines = ScriptLines(kGraphicalScriptName, *script, LintReader::kKernel);
    int entries = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const long number = static_cast<long>(i + 1);
      const auto fields = Fields(kGraphicalScriptName, number, lines[i], LintReader::kKernel);
      if (!fields) continue;
      // Only lines that split into fields count towards the limit. Testing for exactly one past
      // the capacity reports the overflow once, at the first entry lost: of 503 entries, number
      // 501 gets the finding and the last two pass in silence.
      if (++entries == common::kContentsCapacity + 1) {
        Add(kGraphicalScriptName, number, LintReader::kKernel, "the script has more than 500 entries",
            "the reader leaves out this entry and all after it");
      }
      // Entries the reader leaves out are not checked further, though a later line without valid
      // fields is still reported.
      if (entries > common::kContentsCapacity) continue;
      const std::string name(fields->member_name);
      switch (fields->kind_letter) {
        // Nothing is looked up for this kind.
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
            // The line number and name are captured by value, because the check runs after this
            // loop has ended.
            CheckPicture(std::move(*picture),
                         [this, number, shown](const PictureFacts& facts) { CheckPictureEntry(number, shown, facts); });
          }
          break;
        case 'Z':
          // The bytes are dropped: for this kind it only matters that the member can be read.
          EntryMember(kGraphicalScriptName, number, LintReader::kKernel, name,
                      "the reader does nothing when the entry is clicked");
          break;
        default:
          Add(kGraphicalScriptName, number, LintReader::kKernel,
              "the kind letter '" + platform::Cp437ToUtf8(std::string(1, fields->kind_letter)) + "' is unknown",
              "the reader draws the entry in white and does nothing when it is clicked");
      }
    }
  }

  // Reported at the script's line rather than under the picture's name, so a picture that two
  // entries name is reported at both.
  void CheckPictureEntry(long number, const std::string& shown, const PictureFacts& facts) {
    switch (ViewOnScreen(facts)) {
      case ScreenPictureView::kWhole: break;
      case ScreenPictureView::kGreyNotJpeg:
        Add(kGraphicalScriptName, number, LintReader::kKernel, "the member " + shown + " is not a JPEG picture",
            "the reader loads picture entries as JPEG only and shows a plain grey screen instead");
        break;
      case ScreenPictureView::kGreyNotDecoding:
        Add(kGraphicalScriptName, number, LintReader::kKernel,
            "the member " + shown + " does not decode as a JPEG picture", "the reader shows a plain grey screen instead");
        break;
      case ScreenPictureView::kOtherSize:
        Add(kGraphicalScriptName, number, LintReader::kKernel,
            "the picture " + shown + " is " + PictureSizeText(facts) + ", not 640×480",
            "the reader draws it at the top left, cut at the screen's edges or over the contents page");
        break;
    }
  }

  // Each article once per reader, however many entries name it.
  void CheckKernelArticle(const std::string& shown, std::span<const std::uint8_t> text) {
    // The set takes a name once; a second insertion fails and ends the check. Findings about a
    // member that cannot be read arise earlier, in EntryMember, and so are repeated for each
    // entry.
    if (!kernel_articles_.insert(shown).second) return;
    if (text.empty()) {
      Add(shown, 0, LintReader::kBoth, "the article is empty", "both readers show an empty page");
      return;
    }
    const common::ArticleLines article = common::SplitArticle(text);
    for (PagerChange& change : PagerChanges(article)) Add(shown, LintReader::kKernel, std::move(change));
    // Placed at the last line split off, since that is the line the CR ends.
    if (article.ends_in_carriage_return) {
      Add(shown, static_cast<long>(article.lines.size()), LintReader::kKernel,
          "the article ends in a CR without an LF after it",
          "the reader shows the last line, but the byte its split skips after each CR is missing (a reader that "
          "does not test for the end there reads past the text)");
    }
  }

  void CheckTextScript() {
    const auto script = issue_.Read(kTextScriptName);
    if (!script) {
      Add(kTextScriptName, 0, LintReader::kQvtext, issue_.WhyUnread(kTextScriptName),
          "the reader stops with run-time error 2 during its intro");
      return;
    }
    const std::vector<std::string> lines = ScriptLines(kTextScriptName, *script, LintReader::kQvtext);
    int entries = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const long number = static_cast<long>(i + 1);
      const auto fields = Fields(kTextScriptName, number, lines[i], LintReader::kQvtext);
      if (!fields) continue;
      // The same counting as for script.ss, with the text reader's own capacity.
      if (++entries == common::kTextContentsCapacity + 1) {
        Add(kTextScriptName, number, LintReader::kQvtext, "the script has more than 500 entries",
            "the reader leaves out this entry and all after it");
      }
      if (entries > common::kTextContentsCapacity) continue;
      std::string name(fields->member_name);
      // The cut name replaces the full one from here on, because it is the one the reader looks
      // for. "article-one.txt" has 15 characters and becomes "article-one.t", so the lookup below
      // fails unless a member has that name. The finding comes before the kind is tested and so
      // applies to entries of any kind.
      if (name.size() > common::kTextFileNameCapacity) {
        name.resize(common::kTextFileNameCapacity);
        Add(kTextScriptName, number, LintReader::kQvtext,
            "the member name " + platform::Cp437ToUtf8(std::string(fields->member_name)) +
                " is longer than 13 characters",
            "the reader cuts it to " + platform::Cp437ToUtf8(name));
      }
      if (fields->kind_letter == 'R') continue;
      // Takes in the kinds 'G' and 'Z' too, which only the graphical reader handles.
      if (fields->kind_letter != 'C') {
        Add(kTextScriptName, number, LintReader::kQvtext,
            "the kind letter '" + platform::Cp437ToUtf8(std::string(1, fields->kind_letter)) +
                "' is not one the text reader knows (R and C)",
            "the reader draws the entry like a section and does nothing when Enter is pressed on it");
        continue;
      }
      if (auto text = EntryMember(kTextScriptName, number, LintReader::kQvtext, name,
                                  kStopsWithTwo + std::string(" when the article is opened"))) {
        CheckTextArticle(name, std::move(*text));
      }
    }
  }

  // The article as the text reader's line reader reads it, each line whole
  // to see what its slot of 73 characters keeps and whether an LF alone
  // joined it.
  void CheckTextArticle(const std::string& name, std::vector<std::uint8_t> text) {
    const std::string shown = platform::Cp437ToUtf8(name);
    // This set is separate from the graphical reader's, so an article named in both scripts is
    // checked once under each reader's rules.
    if (!text_articles_.insert(shown).second) return;
    // Byte 26 ends the text for the line reader; its line as the reader counts lines.
    const auto end_of_file = std::find(text.begin(), text.end(), common::kEndOfFileByte);
    // The 1 taken off is byte 26 itself: at index 90 of 100 bytes it leaves 9 after it. As the
    // very last byte it leaves 0, which gives no finding.
    const long bytes_after_end = end_of_file == text.end() ? 0 : static_cast<long>(text.end() - end_of_file) - 1;
    const long end_of_file_line = static_cast<long>(std::count(text.begin(), end_of_file, std::uint8_t{'\r'})) + 1;
    // As long as the whole article, so that no line is cut here and its true length can be
    // compared with the slot.
    std::string line(text.size(), '\0');
    common::TextFileReader reader(std::move(text));
    long lines = 0;
    common::LinesMet long_lines;
    common::LinesMet joined_lines;
    // Counts every line met but keeps the number of the first one only. The loop raises its line
    // counter before reading, so that number starts from 1.
    const auto meet = [&](common::LinesMet& met) {
      if (met.count++ == 0) met.first = static_cast<std::size_t>(lines);
    };
    // The end is tested after the read, so even an article without bytes counts as one line.
    do {
      ++lines;
      // A view into the shared buffer, which the next read overwrites; both tests have to use it
      // within this turn.
      const std::string_view read(line.data(), reader.ReadLine(std::span<char>(line)));
      if (read.size() > common::kTextArticleLineCapacity) meet(long_lines);
      if (read.find('\n') != std::string_view::npos) meet(joined_lines);
    } while (!reader.AtEnd());
    if (lines > common::kTextArticleLineSlots) {
      Add(shown, common::kTextArticleLineSlots + 1, LintReader::kQvtext,
          "the article has " + std::to_string(lines) + " lines, more than 1000",
          "the reader shows the first 1000 lines only");
    }
    if (long_lines.count > 0) Add(shown, LintReader::kQvtext, LinesCut(long_lines, common::kTextArticleLineCapacity));
    if (joined_lines.count > 0) Add(shown, LintReader::kQvtext, LinesJoined(joined_lines));
    if (bytes_after_end > 0) {
      Add(shown, end_of_file_line, LintReader::kQvtext, "byte 26 (end of file) stands before the end of the article",
          "the reader takes it for the end and does not show the " + std::to_string(bytes_after_end) +
              (bytes_after_end == 1 ? " byte" : " bytes") + " after it");
    }
  }

  // Not owned: the issue must outlive the Linter, also because the picture checks run late.
  const IssueArchive& issue_;
  std::vector<LintFinding> findings_;
  std::vector<PendingPicture> pending_pictures_;
  // Names of articles already checked, in UTF-8 as reported.
  std::set<std::string> kernel_articles_;
  std::set<std::string> text_articles_;
};

// There is no default case, so compilers that warn about unhandled enumerators can point here when
// a reader is added.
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
         "; " + f.effect + ".";
}

// The comma goes in front of each finding but the first, so none is left trailing. An empty list
// closes on the same line, as "findings": [].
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

// Keeps the keys of the normal report and adds the error, so a script can read both alike. An
// empty list of findings does not mean success here; "clean" is what tells.
std::string FailureJson(std::string_view message) {
  return "{\"clean\": false, \"error\": " + JsonString(message) + ", \"findings\": []}\n";
}

}  // namespace qv::tools
