// The text reader against peers, in one run (Google Benchmark):
// - start to the loaded intro screen (descrambling, font, contents) on a big
//   issue, against copying the same data file in the same 65520-byte passes
//   without the XOR;
// - Enter to the first page of an article, against inflating the same
//   member with zlib into a file and reading its lines back;
// - a full terminal redraw of the menu, a fade step and a highlight move,
//   against writing the same 2000 characters plainly as UTF-8; the bytes
//   each writes are given as counters.
// The big issue is made here: 500 contents entries, articles of 20 to
// 65536 lines deflated, 20 MB of stored files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "common/data_file.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "qvtext/console.h"
#include "qvtext/contents.h"
#include "qvtext/headless_front_end.h"
#include "qvtext/menu.h"
#include "qvtext/pager.h"
#include "qvtext/program_files.h"
#include "qvtext/scripted_keys.h"
#include "qvtext/terminal_render.h"
#include "qvtext/viewer.h"
#include "scratch_dir.h"
#include "zip_builder.h"

namespace qv::qvtext {
namespace {

namespace fs = std::filesystem;

// Thrown from a key read to end a measured run at the screen it waits on.
struct ScreenReached {};

std::string Title(int k) {
  std::string title = "Cikk " + std::to_string(k);
  title.resize(34, ' ');
  return title;
}

// Article k's lines: 65536 for article 1, 2000 for article 2, else 20 to 420.
int ArticleLines(int k) { return k == 1 ? 65536 : k == 2 ? 2000 : 20 + (k * 37) % 400; }

std::string ArticleText(int k) {
  std::mt19937 random(static_cast<unsigned>(k));
  const char* const words[] = {"alma", "k\x94rte", "lemez", "\xA3js\xA0g", "g\x82p", "program", "mem\xA2ria", "hang"};
  std::string text;
  for (int i = 1; i <= ArticleLines(k); ++i) {
    text += std::to_string(i) + ".";
    for (int w = 0; w < 3 + static_cast<int>(random() % 8); ++w) text += std::string(" ") + words[random() % 8];
    text += "\r\n";
  }
  return text;
}

class BigIssue {
 public:
  BigIssue() {
    std::string script;
    for (int k = 1; k <= 500; ++k) {
      std::string line = k % 50 == 0 ? "@R" + Title(k) + "#\r\n" : "@C" + Title(k) + "cikk" + std::to_string(k) + ".txt#\r\n";
      script += line;
    }
    std::string font(4096, '\0');
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<char>(i * 13);
    zip_.AddDeflated("font1.bin", qv::test::ToBytes(font));
    zip_.AddDeflated("stext.ss", qv::test::ToBytes(script));
    zip_.AddDeflated("qvtext.asc", qv::test::ToBytes("PICTURE\r\n"));
    for (int k = 1; k <= 500; ++k) {
      if (k % 50 != 0) zip_.AddDeflated("cikk" + std::to_string(k) + ".txt", qv::test::ToBytes(ArticleText(k)));
    }
    std::mt19937 random(6);
    for (int f = 0; f < 20; ++f) {
      qv::test::Bytes filler(1 << 20);
      for (auto& b : filler) b = static_cast<std::uint8_t>(random());
      zip_.Add("fajl" + std::to_string(f) + ".bin", filler);
    }
    plain_ = zip_.Build();
    scrambled_ = plain_;
    common::XorBuffer(scrambled_, common::kScrambleKey);
  }
  const qv::test::ZipBuilder& zip() const { return zip_; }
  const qv::test::Bytes& plain() const { return plain_; }
  const qv::test::Bytes& scrambled() const { return scrambled_; }

 private:
  qv::test::ZipBuilder zip_;
  qv::test::Bytes plain_;
  qv::test::Bytes scrambled_;
};

const BigIssue& Issue() {
  static const BigIssue issue;
  return issue;
}

fs::path DataArchivePath() { return platform::HostPath(common::kDataArchiveName).value; }

void BM_StartToIntroScreen(benchmark::State& state) {
  qv::test::ScratchDir scratch;
  qv::test::WriteFileBytes(common::kDataFileName, Issue().scrambled());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(DataArchivePath());
    HeadlessFrontEnd front_end;
    ScriptedKeys keys{KeyPress::Character(' ')};
    keys.set_on_read([](std::size_t read) {
      if (read == 1) throw ScreenReached{};
    });
    Console console(front_end, keys);
    state.ResumeTiming();
    try {
      RunTextViewer(console);
      throw std::runtime_error("the intro did not wait at its choice");
    } catch (const ScreenReached&) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Issue().scrambled().size()));
}

// The peer: the same file copied in the same passes, no XOR, no parsing.
void BM_PeerCopyDataFile(benchmark::State& state) {
  qv::test::ScratchDir scratch;
  qv::test::WriteFileBytes(common::kDataFileName, Issue().scrambled());
  std::vector<std::uint8_t> buffer(common::kDescrambleBlockBytes);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(DataArchivePath());
    state.ResumeTiming();
    const int in = ::open(common::kDataFileName, O_RDONLY);
    const int out = ::open(DataArchivePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
      if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) throw std::runtime_error("write");
    }
    ::close(in);
    ::close(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Issue().scrambled().size()));
}

void BM_EnterToArticlePage(benchmark::State& state) {
  const int article = static_cast<int>(state.range(0));
  qv::test::ScratchDir scratch;
  qv::test::WriteFileBytes(DataArchivePath(), Issue().plain());
  const std::string name = "cikk" + std::to_string(article) + ".txt";
  for (auto _ : state) {
    state.PauseTiming();
    HeadlessFrontEnd front_end;
    ScriptedKeys keys;
    keys.set_on_read([](std::size_t) { throw ScreenReached{}; });
    Console console(front_end, keys);
    state.ResumeTiming();
    try {
      OpenArticle(console, name, Title(article));
    } catch (const ScreenReached&) {
    }
    state.PauseTiming();
    fs::remove(name);  // the pager deletes it only on Esc
    state.ResumeTiming();
  }
  state.counters["lines"] = ArticleLines(article);
}

// The archive reader's share of opening an article: the member extracted
// (the central directory walked to it, inflated, written) and deleted.
void BM_ExtractMemberShare(benchmark::State& state) {
  const int article = static_cast<int>(state.range(0));
  qv::test::ScratchDir scratch;
  qv::test::WriteFileBytes(DataArchivePath(), Issue().plain());
  const std::string name = "cikk" + std::to_string(article) + ".txt";
  for (auto _ : state) {
    ExtractMember(name);
    fs::remove(name);
  }
}

// The peer: zlib inflates the member's packed bytes into a file, whose
// first 1000 lines (as many as the pager keeps) are then read back.
void BM_PeerInflateAndReadLines(benchmark::State& state) {
  const int article = static_cast<int>(state.range(0));
  qv::test::ScratchDir scratch;
  const std::string name = "cikk" + std::to_string(article) + ".txt";
  const qv::test::ZipMember* member = nullptr;
  for (const auto& m : Issue().zip().members) {
    if (m.name == name) member = &m;
  }
  std::vector<std::uint8_t> window(32768);
  std::vector<char> read_buffer(16384);
  for (auto _ : state) {
    z_stream stream{};
    inflateInit2(&stream, -15);
    stream.next_in = const_cast<Bytef*>(member->packed.data());
    stream.avail_in = static_cast<uInt>(member->packed.size());
    FILE* out = std::fopen(name.c_str(), "wb");
    int result;
    do {
      stream.next_out = window.data();
      stream.avail_out = static_cast<uInt>(window.size());
      result = inflate(&stream, Z_NO_FLUSH);
      std::fwrite(window.data(), 1, window.size() - stream.avail_out, out);
    } while (result == Z_OK);
    inflateEnd(&stream);
    std::fclose(out);
    FILE* in = std::fopen(name.c_str(), "rb");
    std::vector<std::string> lines(1);
    std::size_t n;
    while (lines.size() <= kArticleLineSlots && (n = std::fread(read_buffer.data(), 1, read_buffer.size(), in)) > 0) {
      for (std::size_t i = 0; i < n; ++i) {
        if (read_buffer[i] == '\r') {
          lines.emplace_back();
        } else if (read_buffer[i] != '\n' && lines.back().size() < kArticleLineCapacity) {
          lines.back().push_back(read_buffer[i]);
        }
      }
    }
    std::fclose(in);
    std::filesystem::remove(name);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["lines"] = ArticleLines(article);
}

// The menu's first page of the big issue, as the reader draws it.
TextScreen MenuScreen() {
  HeadlessFrontEnd front_end;
  ScriptedKeys keys;
  Console console(front_end, keys);
  TextViewer viewer(console);
  viewer.contents = std::make_unique<ContentsTable>();
  std::string script;
  for (int k = 1; k <= 60; ++k) script += (k % 10 == 1 ? "@R" : "@C") + Title(k) + "a.txt#\r\n";
  ParseScript(qv::test::ToBytes(script), *viewer.contents);
  DrawMenuPage(viewer);
  SelectEntry(viewer, 1);
  return console.screen;
}

struct NullOutput {
  NullOutput() : fd(::open("/dev/null", O_WRONLY)) {}
  ~NullOutput() { ::close(fd); }
  void Write(const std::string& bytes) const {
    if (::write(fd, bytes.data(), bytes.size()) < 0) throw std::runtime_error("write");
  }
  int fd;
};

enum class Redraw { kFull, kFadeStep, kHighlightMove };

void BM_TerminalRedraw(benchmark::State& state) {
  const auto redraw = static_cast<Redraw>(state.range(0));
  const auto depth = state.range(1) == 0 ? ColourDepth::kTrueColour : ColourDepth::k256;
  const TextScreen menu = MenuScreen();
  TextScreen changed = menu;
  if (redraw == Redraw::kFadeStep) {
    for (DacColour& c : changed.dac) c = {static_cast<std::uint8_t>(c.red / 2), static_cast<std::uint8_t>(c.green / 2),
                                          static_cast<std::uint8_t>(c.blue / 2)};
  } else if (redraw == Redraw::kHighlightMove) {
    for (int x = 4; x < 38; ++x) {
      std::swap(changed.At(x, 1).attribute, changed.At(x, 2).attribute);
    }
  }
  NullOutput output;
  TerminalPainter painter(depth);
  std::string bytes;
  painter.Paint(menu, bytes);
  // A full redraw paints the menu on a terminal that shows nothing known;
  // the others go back and forth between the menu and its change, which
  // costs the same either way.
  bool showing_menu = true;
  for (auto _ : state) {
    bytes.clear();
    if (redraw == Redraw::kFull) {
      painter.Invalidate();
      painter.Paint(menu, bytes);
    } else {
      painter.Paint(showing_menu ? changed : menu, bytes);
      showing_menu = !showing_menu;
    }
    output.Write(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The peer: the same 2000 characters as UTF-8 with a line break per row,
// no colours and no cursor moves.
void BM_PeerPlainText(benchmark::State& state) {
  const TextScreen menu = MenuScreen();
  NullOutput output;
  std::string bytes;
  for (auto _ : state) {
    bytes.clear();
    for (int y = 1; y <= kRows; ++y) {
      for (int x = 1; x <= kColumns; ++x) platform::AppendUtf8(bytes, platform::Cp437ToUnicode(menu.At(x, y).character));
      bytes += "\r\n";
    }
    output.Write(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(BM_StartToIntroScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerCopyDataFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterToArticlePage)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractMemberShare)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerInflateAndReadLines)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalRedraw)
    ->ArgsProduct({{static_cast<long>(Redraw::kFull), static_cast<long>(Redraw::kFadeStep),
                    static_cast<long>(Redraw::kHighlightMove)},
                   {0, 1}})
    ->ArgNames({"redraw", "colours256"});
BENCHMARK(BM_PeerPlainText);

}  // namespace
}  // namespace qv::qvtext

BENCHMARK_MAIN();
