// qvtext in a real terminal: tmux runs it on the sample issue, keys go in
// with send-keys, capture-pane shows the screens, and afterwards the
// terminal is sane again (after the normal end, Ctrl-C and SIGTERM); a
// terminal that is too small is asked to grow and the reader goes on once
// it has.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/cp437.h"
#include "qvtext_e2e_support.h"
#include "scratch_dir.h"

namespace qv::test::qvtext_e2e {
namespace {

namespace fs = std::filesystem;

// The pane's lines as code points, so columns count characters.
std::vector<std::u32string> PaneLines(const std::string& capture) {
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < capture.size();) {
    const auto c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      lines.emplace_back();
      ++i;
      continue;
    }
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t code_point = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < capture.size(); ++k) {
      code_point = code_point << 6 | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
    }
    lines.back().push_back(code_point);
    i += length;
  }
  return lines;
}

std::u32string FromUtf8(const std::string& text) { return PaneLines(text).front(); }

// Up to n characters of a pane line from column pos (0-based), trailing
// blanks dropped; empty where the line is shorter.
std::u32string Slice(const std::u32string& line, std::size_t pos, std::size_t n) {
  if (pos >= line.size()) return {};
  std::u32string part = line.substr(pos, n);
  while (!part.empty() && part.back() == U' ') part.pop_back();
  return part;
}
std::u32string Trimmed(const std::string& text) { return Slice(FromUtf8(text), 0, std::u32string::npos); }

class TmuxSession {
 public:
  // `colour_term` is the reader's COLORTERM (empty: unset); `exports` are
  // shell lines run before it (more of its environment). With `in_shell`
  // the pane runs an interactive bash with job control instead, where
  // TypeReaderCommand starts the reader.
  TmuxSession(const fs::path& dir, int width, int height, const std::string& colour_term = "",
              const std::string& exports = "", bool in_shell = false)
      : dir_(dir) {
    // The server's socket lives in the scratch directory and goes with it.
    socket_ = (dir / ("tmux-" + std::to_string(++count_))).string();
    const fs::path runtime = MakeRuntimeDir(dir);
    std::ofstream script(dir / "run.sh");
    script << "cd '" << dir.string() << "'\n"
           << (colour_term.empty() ? std::string("unset COLORTERM\n") : "export COLORTERM=" + colour_term + "\n")
           << exports;
    const std::string reader = "XDG_RUNTIME_DIR='" + runtime.string() + "' '" + QVTEXT_PROGRAM + "'";
    if (in_shell) {
      reader_command_ = reader;
      script << "PS1='$ ' exec bash --norc --noprofile -i\n";
    } else {
      script << reader << "\necho $? > rc.txt\nstty -a > stty.txt\nsleep 600\n";
    }
    script.close();
    Tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " -s qv 'sh " +
         (dir / "run.sh").string() + "'");
  }
  ~TmuxSession() { Tmux("kill-server"); }
  // In the shell: the reader, then (once it has ended) the line that
  // writes its exit status and the terminal's modes.
  void TypeReaderCommand() { TypeLine(reader_command_); }
  void TypeStatusCommand() { TypeLine("echo $? > rc.txt; stty -a > stty.txt"); }
  void TypeLine(const std::string& line) {
    std::string quoted;  // for the double quotes of the tmux command line
    for (char c : line) quoted += c == '$' ? std::string("\\$") : std::string(1, c);
    Tmux("send-keys -t qv -l \"" + quoted + "\"");
    Keys("Enter");
  }

  std::string Tmux(const std::string& arguments) {
    return Shell("LANG=C.UTF-8 tmux -S '" + socket_ + "' " + arguments + " 2>&1");
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t qv " + keys); }
  std::string Capture() { return Tmux("capture-pane -p -t qv"); }
  std::string CaptureWithColours() { return Tmux("capture-pane -p -e -t qv"); }
  bool WaitFor(const std::string& text) {
    return WaitUntil([&] { return Capture().find(text) != std::string::npos; });
  }
  // The reader's exit status, once the pane's script has written it.
  std::optional<int> ExitStatus() {
    if (!WaitUntil([&] { return fs::exists(dir_ / "stty.txt") && !ReadText(dir_ / "stty.txt").empty(); })) {
      return std::nullopt;
    }
    return std::stoi(ReadText(dir_ / "rc.txt"));
  }
  // The reader's process: the child of the pane's shell.
  pid_t ReaderPid() {
    const std::string shell = Tmux("display -p -t qv '#{pane_pid}'");
    const std::string children = ReadText("/proc/" + std::to_string(std::stoi(shell)) + "/task/" +
                                          std::to_string(std::stoi(shell)) + "/children");
    return children.empty() ? 0 : std::stoi(children);
  }
  void ExpectSaneTerminal() {
    std::istringstream modes(ReadText(dir_ / "stty.txt"));
    std::string word;
    std::vector<std::string> words;
    while (modes >> word) words.push_back(word);
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
      EXPECT_NE(std::find(words.begin(), words.end(), mode), words.end()) << mode << " is off";
    }
  }

 private:
  fs::path dir_;
  std::string socket_;
  std::string reader_command_;
  static inline int count_ = 0;
};

class QvtextTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    PlaceSampleIssue(scratch.path());
  }
  qv::test::ScratchDir scratch;
};

TEST_F(QvtextTerminal, ReadsTheSampleIssueAndGivesTheTerminalBack) {
  const qvtext::ContentsTable contents = SampleContents();
  // The article to open: the longest, reached with Down from entry 1.
  int target = 0;
  std::size_t target_lines = 0;
  for (int k = 1; k <= contents.entry_count; ++k) {
    if (contents.Entry(k).kind != qvtext::EntryKind::kArticle) continue;
    const std::size_t lines = SampleLines(contents.Entry(k).file_name, 73).size();
    if (lines > target_lines) {
      target = k;
      target_lines = lines;
    }
  }
  ASSERT_GT(target, 0);
  ASSERT_GT(target_lines, 23u);
  const std::vector<std::string> article = SampleLines(contents.Entry(target).file_name, 73);
  const std::string title = platform::Cp437ToUtf8(contents.Entry(target).title);
  const std::string pages = std::to_string(article.size() / 23 + 1);

  // 100x30: the screen's top left cell is at column 11, row 3.
  TmuxSession tmux(scratch.path(), 100, 30);
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("<SZóKöZ>-t, ha már annyiszor láttad, hogy unod már")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("■ Betűtípus beállítás..."), std::string::npos);
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot, ha tetszik :)!")) << tmux.Capture();
  auto lines = PaneLines(tmux.Capture());
  EXPECT_EQ(Slice(lines[2], 10, 80), Trimmed("Na, hogy tetszik?"));
  const std::vector<std::string> picture = SampleLines("qvtext.asc", 255);
  ASSERT_GE(picture.size(), 2u);
  for (std::size_t i = 0; i < picture.size() && i < 23; ++i) {
    EXPECT_EQ(Slice(lines[3 + i], 10, 80), Trimmed(picture[i])) << "picture line " << i + 1;
  }

  tmux.Keys("Enter");
  std::string first_title = platform::Cp437ToUtf8(contents.Entry(1).title);
  first_title.erase(first_title.find_last_not_of(' ') + 1);
  ASSERT_TRUE(tmux.WaitFor(first_title)) << tmux.Capture();
  lines = PaneLines(tmux.Capture());
  for (int k = 1; k <= contents.entry_count && k <= 25; ++k) {
    EXPECT_EQ(Slice(lines[static_cast<std::size_t>(k + 1)], 13, 34), Trimmed(platform::Cp437ToUtf8(contents.Entry(k).title)))
        << k;
  }
  EXPECT_EQ(Slice(lines[2], 11, 1), U"Q");
  EXPECT_EQ(Slice(lines[13], 11, 1), U"⌠");

  tmux.Keys("Right Left Up");
  for (int k = 1; k < target; ++k) tmux.Keys("Down");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Oldal 1/" + pages)) << tmux.Capture();
  lines = PaneLines(tmux.Capture());
  EXPECT_EQ(Slice(lines[2], 10, 34), Trimmed(title));
  EXPECT_EQ(Slice(lines[3], 13, 73), Trimmed(article[0]));
  EXPECT_EQ(Slice(lines[26], 10, 80), Trimmed("QuEnVoRa lemezújság - szöveges verzió        Kódolta: Kelvador/Darmoss"));

  tmux.Keys("PgDn");
  ASSERT_TRUE(tmux.WaitFor("Oldal 2/" + pages)) << tmux.Capture();
  lines = PaneLines(tmux.Capture());
  EXPECT_EQ(Slice(lines[3], 13, 73), Trimmed(article[23]));

  tmux.Keys("Escape");
  ASSERT_TRUE(WaitUntil([&] { return Slice(PaneLines(tmux.Capture())[2], 11, 1) == U"Q"; })) << tmux.Capture();
  tmux.Keys("Escape");
  EXPECT_EQ(tmux.ExitStatus(), 0);
  tmux.ExpectSaneTerminal();
  EXPECT_EQ(qv::test::LeftOnDriveC(scratch.path() / "xdg" / "quenvora"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(scratch.path() / contents.Entry(target).file_name));
}

TEST_F(QvtextTerminal, CtrlCEndsWith255AndGivesTheTerminalBack) {
  TmuxSession tmux(scratch.path(), 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("<SZóKöZ>")) << tmux.Capture();
  tmux.Keys("C-c");
  EXPECT_EQ(tmux.ExitStatus(), 255);
  tmux.ExpectSaneTerminal();
  // "^C" and its line break stand on the normal screen, where the shell
  // goes on, not on the alternate screen that was dropped.
  EXPECT_EQ(PaneLines(tmux.Capture())[0], U"^C") << tmux.Capture();
  EXPECT_EQ(qv::test::LeftOnDriveC(scratch.path() / "xdg" / "quenvora"), std::vector<std::string>{});
}

// A place of drive C: passed over is said before the terminal is taken, so
// the line stands on the normal screen once the reader has ended.
TEST_F(QvtextTerminal, APlaceOfDriveCPassedOverIsSaidOnTheNormalScreen) {
  fs::create_directories(scratch.path() / "elsewhere");
  fs::create_directories(scratch.path() / "xdg");
  fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "xdg" / "quenvora");
  fs::create_directory(scratch.path() / "tmp");
  TmuxSession tmux(scratch.path(), 80, 25, "", "export TMPDIR='" + (scratch.path() / "tmp").string() + "'\n");
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  tmux.Keys("C-c");
  EXPECT_EQ(tmux.ExitStatus(), 255);
  const std::string place = (scratch.path() / "tmp" / ("quenvora-" + std::to_string(::getuid()))).string();
  EXPECT_TRUE(tmux.WaitFor("qvtext: working in " + place + ", since")) << tmux.Capture();
  EXPECT_EQ(qv::test::LeftOnDriveC(place), std::vector<std::string>{});
}

TEST_F(QvtextTerminal, TheErrorStopReportsOnTheNormalScreenAndGivesTheTerminalBack) {
  fs::remove(scratch.path() / "quenvora.dat");
  TmuxSession tmux(scratch.path(), 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  tmux.Keys("Enter");
  EXPECT_EQ(tmux.ExitStatus(), 2);
  tmux.ExpectSaneTerminal();
  // The report stands on the terminal's own screen, after the alternate one
  // was left.
  EXPECT_TRUE(tmux.WaitFor("Runtime error 2 at ")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Nyomj egy gombot!"), std::string::npos);
}

// The colours TERM has by its terminfo entry (a 16-colour one compiled
// here), 24 bits where COLORTERM says so.
TEST_F(QvtextTerminal, ColoursInTwentyFourBitsOrTheNearestOfThoseTermHas) {
  const bool have_tic = HaveProgram("tic");
  if (have_tic) {
    std::ofstream(scratch.path() / "qv-16color.src") << "qv-16color|a terminal of 16 colours,\n"
                                                     << "\tuse=xterm-256color, colors#16, pairs#256,\n";
    ASSERT_EQ(Shell("tic -x -o '" + (scratch.path() / "terminfo").string() + "' '" +
                    (scratch.path() / "qv-16color.src").string() + "' 2>&1"),
              "");
  }
  struct Case {
    const char* colour_term;
    std::string exports;
    const char* intro_colours;  // light grey on black
    const char* menu_colours;   // white on blue
  } cases[] = {
      {"truecolor", "export TERM=screen\n", "\x1b[38;2;170;170;170m\x1b[48;2;0;0;0m",
       "\x1b[38;2;255;255;255m\x1b[48;2;0;0;170m"},
      {"", "export TERM=tmux-256color\n", "\x1b[38;5;248m\x1b[48;5;16m", "\x1b[38;5;231m\x1b[48;5;19m"},
      {"", "export TERMINFO='" + (scratch.path() / "terminfo").string() + "' TERM=qv-16color\n", "\x1b[37m\x1b[40m",
       "\x1b[97m\x1b[44m"},
      {"", "export TERM=screen\n", "\x1b[37m\x1b[40m", "\x1b[1m\x1b[37m\x1b[44m"},
  };
  for (const Case& c : cases) {
    if (!have_tic && c.exports.find("qv-16color") != std::string::npos) continue;
    TmuxSession tmux(scratch.path(), 80, 25, c.colour_term, c.exports);
    ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
    EXPECT_NE(tmux.CaptureWithColours().find(std::string(c.intro_colours) + "Quenvora #1"), std::string::npos)
        << c.exports << "\n" << tmux.CaptureWithColours();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("<SZóKöZ>")) << tmux.Capture();
    tmux.Keys("Space");
    ASSERT_TRUE(WaitUntil([&] { return tmux.CaptureWithColours().find(c.menu_colours) != std::string::npos; }))
        << c.exports << "\n" << tmux.CaptureWithColours();
    tmux.Keys("C-c");
    EXPECT_EQ(tmux.ExitStatus(), 255);
    fs::remove(scratch.path() / "stty.txt");
  }
}

// Signalled with its working copy made, the reader gives the terminal back,
// removes the copy with its run's directory and ends by the signal.
TEST_F(QvtextTerminal, EndingSignalsGiveTheTerminalBackAndLeaveNothingOnDriveC) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    TmuxSession tmux(scratch.path(), 80, 25);
    ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("<SZóKöZ>")) << tmux.Capture();
    ASSERT_FALSE(qv::test::LeftDataArchive(scratch.path() / "xdg" / "quenvora").empty());
    const pid_t reader = tmux.ReaderPid();
    ASSERT_GT(reader, 0);
    ::kill(reader, signal_number);
    EXPECT_EQ(tmux.ExitStatus(), 128 + signal_number) << signal_number;
    tmux.ExpectSaneTerminal();
    EXPECT_EQ(qv::test::LeftOnDriveC(scratch.path() / "xdg" / "quenvora"), std::vector<std::string>{})
        << signal_number;
    fs::remove(scratch.path() / "stty.txt");
  }
}

TEST_F(QvtextTerminal, ASmallTerminalIsAskedToGrowAndTheReaderGoesOn) {
  TmuxSession tmux(scratch.path(), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("needs a terminal of at least 80 columns and 25 rows")) << tmux.Capture();
  // Keys typed at the notice are dropped: these would pass the intro and
  // end the program from the choice.
  tmux.Keys("Enter Escape Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Tmux("resize-window -t qv -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  EXPECT_EQ(Slice(PaneLines(tmux.Capture())[0], 0, 11), U"Quenvora #1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(tmux.Capture().find("Nyomj egy gombot!"), std::string::npos) << tmux.Capture();
  tmux.Keys("C-c");
  EXPECT_EQ(tmux.ExitStatus(), 255);
  tmux.ExpectSaneTerminal();
}

// Ctrl-Z stops the reader with the terminal given back (cooked mode, the
// normal screen); continued, it takes the terminal again, draws its screen
// anew and reads keys as before.
TEST_F(QvtextTerminal, StoppedAndContinuedItGivesTheTerminalBackAndRedraws) {
  if (!HaveProgram("bash")) GTEST_SKIP() << "bash is not installed";
  TmuxSession tmux(scratch.path(), 80, 25, "", "", true);
  ASSERT_TRUE(tmux.WaitFor("$")) << tmux.Capture();
  tmux.TypeReaderCommand();
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("<SZóKöZ>")) << tmux.Capture();
  tmux.Keys("Space");
  std::string first_title = platform::Cp437ToUtf8(SampleContents().Entry(1).title);
  first_title.erase(first_title.find_last_not_of(' ') + 1);
  ASSERT_TRUE(tmux.WaitFor(first_title)) << tmux.Capture();
  pid_t reader = 0;
  ASSERT_TRUE(WaitUntil([&] { return (reader = tmux.ReaderPid()) > 0; }));
  tmux.Keys("C-z");
  auto state = [&] {
    const std::string stat = ReadText("/proc/" + std::to_string(reader) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
  };
  ASSERT_TRUE(WaitUntil([&] { return state() == 'T'; })) << "not stopped: " << state();
  // The shell has its normal screen back and reads what is typed.
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find(first_title), std::string::npos) << "the alternate screen was not left";
  tmux.Keys("fg Enter");
  ASSERT_TRUE(tmux.WaitFor(first_title)) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Stopped"), std::string::npos) << "not drawn anew: " << tmux.Capture();
  // Raw mode again: Esc reaches the reader without a line end.
  tmux.Keys("Escape");
  ASSERT_TRUE(WaitUntil([&] { return state() != 'S' && state() != 'R' && state() != 'T'; }));
  tmux.TypeStatusCommand();
  EXPECT_EQ(tmux.ExitStatus(), 0);
  tmux.ExpectSaneTerminal();
}

// Alt and a letter comes as ESC and the letter; read as 0 and its scan code
// it means nothing to the menu, which the Esc it once was would have left.
TEST_F(QvtextTerminal, AltXInTheMenuDoesNotEndTheProgram) {
  TmuxSession tmux(scratch.path(), 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("<SZóKöZ>")) << tmux.Capture();
  tmux.Keys("Space");
  std::string first_title = platform::Cp437ToUtf8(SampleContents().Entry(1).title);
  first_title.erase(first_title.find_last_not_of(' ') + 1);
  ASSERT_TRUE(tmux.WaitFor(first_title)) << tmux.Capture();
  tmux.Keys("M-x");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(scratch.path() / "rc.txt")) << "the program ended";
  EXPECT_NE(tmux.Capture().find(first_title), std::string::npos) << tmux.Capture();
  tmux.Keys("Escape");
  EXPECT_EQ(tmux.ExitStatus(), 0);
}

// A terminal that cannot place the cursor is not used; with no display
// either, the reader says so and ends with 1.
TEST_F(QvtextTerminal, ADumbTerminalWithoutADisplayGetsTheMessage) {
  TmuxSession tmux(scratch.path(), 80, 25, "", "export TERM=dumb\nunset DISPLAY WAYLAND_DISPLAY\n");
  EXPECT_EQ(tmux.ExitStatus(), 1);
  EXPECT_TRUE(tmux.WaitFor("needs a terminal or a display")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor("cannot place the cursor")) << tmux.Capture();
}

// In the C locale the screen is ASCII: accented letters as their base
// letters, other glyphs it lacks as ?, and what is typed is read the same
// way.
TEST_F(QvtextTerminal, TheCLocaleGetsAscii) {
  TmuxSession tmux(scratch.path(), 80, 25, "", "export LANG=C LC_ALL=C\n");
  ASSERT_TRUE(tmux.WaitFor("Nyomj egy gombot!")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("? Betutipus beallitas...")) << tmux.Capture();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor(" u Koszonto")) << tmux.Capture();
  for (const std::u32string& line : PaneLines(tmux.Capture())) {
    for (char32_t c : line) EXPECT_LT(c, 0x80u) << "not ASCII: " << std::hex << int(c);
  }
  tmux.Keys("C-c");
  EXPECT_EQ(tmux.ExitStatus(), 255);
}

}  // namespace
}  // namespace qv::test::qvtext_e2e
