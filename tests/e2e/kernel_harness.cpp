// The end-to-end harness of the graphical reader.
#include "kernel_harness.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "common/data_file.h"
#include "common/member_name.h"
#include "platform/files.h"
#include "kernel/program.h"
#include "platform/runtime_error.h"

namespace qv::test::kernel_e2e {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 8> kSkinMembers = {"load.jpg",     "back.gif", "bal.gif", "jobb.gif",
                                                     "lemez.gif",    "presents.jpg", "end.jpg", "!.BMP"};
// Counted in bytes, one per CP437 character. Padded both fills and cuts to this width, so in
// EntryLine the file name starts at offset 36: marker, kind letter, 34 title bytes.
constexpr std::size_t kTitleLength = 34;
constexpr int kPointerBoxWidth = 16;
constexpr int kPointerBoxHeight = 24;

// Read on the first call and kept for the whole process, so the probes can ask for it at every
// text check without going back to the disk.
const test::Bytes& SampleFont() {
  static const test::Bytes font = SampleBytes("font/font1.bin");
  return font;
}

}  // namespace

fs::path SourceDir() { return QV_SOURCE_DIR; }

test::Bytes SampleBytes(std::string_view relative) { return test::ReadFileBytes(SourceDir() / "sample" / relative); }

Issue::Issue() {
  Member("font1.bin", SampleFont());
  for (const char* name : kSkinMembers) Member(name, SampleBytes(std::string("skin/") + name));
}

Issue& Issue::Member(const std::string& name, std::string_view data) {
  return Member(name, test::Bytes(data.begin(), data.end()));
}

// Removing the old entry first keeps names unique, so a test can replace a font or skin picture
// the constructor put in. The replacement goes to the end of the archive order.
Issue& Issue::Member(const std::string& name, const test::Bytes& data) {
  Without(name);
  members_.emplace_back(name, data);
  return *this;
}

Issue& Issue::Without(const std::string& name) {
  std::erase_if(members_, [&](const auto& member) { return member.first == name; });
  return *this;
}

test::ZipBuilder Issue::Zip() const {
  test::ZipBuilder zip;
  for (const auto& [name, data] : members_) zip.Add(name, data);
  return zip;
}

// The finished archive is scrambled as a whole, in memory. The name is relative, so the file lands
// in whatever directory is current at the call.
void Issue::WriteDataFile() const {
  test::Bytes archive = Zip().Build();
  common::XorBuffer(archive, common::kScrambleKey);
  test::WriteFileBytes(common::kDataFileName, archive);
}

void Issue::WriteZip(const fs::path& path) const { Zip().WriteTo(path); }

void WriteSampleIssue() {
  if (fs::exists(QV_SAMPLE_DATA_FILE)) {
    fs::copy_file(QV_SAMPLE_DATA_FILE, common::kDataFileName, fs::copy_options::overwrite_existing);
    return;
  }
  Issue issue;
  for (const auto& entry : fs::directory_iterator(SourceDir() / "sample" / "issue")) {
    issue.Member(entry.path().filename().string(), test::ReadFileBytes(entry.path()));
  }
  issue.WriteDataFile();
}

fs::path GoldenPath(const std::string& name) { return SourceDir() / "tests" / "kernel" / "golden" / (name + ".png"); }

std::string Padded(std::string_view title) {
  std::string padded(title);
  padded.resize(kTitleLength, ' ');
  return padded;
}

std::string EntryLine(char kind, std::string_view title, std::string_view file) {
  return "@" + std::string(1, kind) + Padded(title) + std::string(file) + "#\r\n";
}

std::string NumberedArticle(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "Sor " + std::to_string(i) + "\r\n";
  return text;
}

RunResult RunKernel(const std::vector<std::string>& arguments) {
  RunResult result;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    result.exit_code = platform::RunProgram([&] { return kernel::KernelProgram(arguments); });
  } catch (...) {
    // Both captures have to be ended on this path too: googletest allows one capturer per stream
    // at a time, and a capture left open would abort the next RunKernel.
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "the run ended by an exception; console:\n" << result.out << result.err;
    throw;
  }
  result.out = ::testing::internal::GetCapturedStdout();
  // Ends the stderr capture before the echo below, which would otherwise vanish into it.
  result.err = ::testing::internal::GetCapturedStderr();
  // Failures inside the script's checks were reported into the capture.
  if (::testing::Test::HasFailure()) std::cerr << result.out;
  return result;
}

// Nothing waits after the release, so a step that needs the program's reaction must bring its own
// pause.
Script& Click(Script& script, int x, int y, int buttons) {
  return script.WaitFrames(kSettleFrames).MoveTo(x, y).Press(buttons).WaitFrames(kClickFrames).Release(buttons);
}

// Rows 1 to 25 stand in the left column, 26 to 50 in the right, 16 pixels apart; the 8 moves to
// the middle of a row. Row 1 gives (60, 58), row 25 (60, 442), and row 26 starts again at the top
// with (370, 58). The range is not checked.
Point RowAt(int row) {
  const bool left = row <= 25;
  return {left ? 60 : 370, 50 + 16 * ((left ? row : row - 25) - 1) + 8};
}

bool Screen::UnderPointer(int x, int y) const {
  const gfx::PointerState& p = host_.pointer();
  return x >= p.x && x < p.x + kPointerBoxWidth && y >= p.y && y < p.y + kPointerBoxHeight;
}

// Does no bounds check; callers keep x within 0..639 and y within 0..479.
gfx::Pixel Screen::At(int x, int y) const { return gfx::framebuffer()[static_cast<std::size_t>(y) * 640 + x]; }

// Only ink is compared; the background between the strokes may hold anything. A text without one
// visible ink pixel (empty, blank, off the screen or wholly under the pointer) counts as not
// shown.
bool Screen::ShowsText(int x, int y, std::string_view cp437, gfx::Pixel colour) const {
  const test::Bytes& font = SampleFont();
  bool any_ink = false;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(cp437[i]);
    for (int row = 0; row < 16; ++row) {
      // A glyph is 16 bytes, one per row, with the leftmost pixel in the top bit: 'O' (79) takes
      // bytes 1264 to 1279. The unsigned code above keeps characters from 0x80 up from giving a
      // negative index.
      const std::uint8_t bits = font[code * 16u + static_cast<unsigned>(row)];
      for (int column = 0; column < 8; ++column) {
        if ((bits & (0x80 >> column)) == 0) continue;
        const int px = x + 8 * static_cast<int>(i) + column;
        const int py = y + row;
        if (px < 0 || px >= 640 || py < 0 || py >= 480 || UnderPointer(px, py)) continue;
        any_ink = true;
        if (At(px, py) != colour) return false;
      }
    }
  }
  return any_ink;
}

// Both corners belong to the rectangle, and `pixels` must be a full 640 x 480 sheet, since it is
// indexed by screen position.
bool Screen::ShowsPixels(const std::vector<std::uint16_t>& pixels, int x1, int y1, int x2, int y2) const {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (UnderPointer(x, y)) continue;
      if (At(x, y) != pixels[static_cast<std::size_t>(y) * 640 + x]) return false;
    }
  }
  return true;
}

bool Screen::ShowsPicture(const fs::path& picture, int type, int x1, int y1, int x2, int y2) const {
  gfx::Image* image = nullptr;
  if (!gfx::loadimage(type, picture.c_str(), image)) {
    ADD_FAILURE() << "cannot load " << picture;
    return false;
  }
  // Starting from the screen itself makes everything outside a smaller picture compare equal, so
  // only the area the picture covers can fail. A larger picture is clipped to the screen.
  std::vector<std::uint16_t> expected = Copy();
  for (int y = 0; y < std::min(image->height, 480); ++y) {
    for (int x = 0; x < std::min(image->width, 640); ++x) {
      expected[static_cast<std::size_t>(y) * 640 + x] = image->pixels[static_cast<std::size_t>(y) * image->width + x];
    }
  }
  gfx::freeimage(image);
  return ShowsPixels(expected, x1, y1, x2, y2);
}

std::vector<std::uint16_t> Screen::Copy() const { return {gfx::framebuffer().begin(), gfx::framebuffer().end()}; }

bool WorkingCopyExists(const std::string& member) {
  const platform::DosResult<fs::path> copy = platform::HostPath(common::WorkingCopyName(member));
  return copy.ok() && fs::exists(copy.value);
}

gfx::Pixel White() { return gfx::rgbpixel(255, 255, 255); }
gfx::Pixel Red() { return gfx::rgbpixel(255, 0, 0); }
gfx::Pixel Green() { return gfx::rgbpixel(0, 255, 0); }

void KernelTest::SetUp() { UseHost({}); }

// script() and screen() go through host_, so a test that wants other options calls this before it
// queues any step.
void KernelTest::UseHost(gfx::HeadlessBackend::Options options) {
  host_ = &gfx::InstallHeadlessBackend(options);
  host_->SetSnapshotDirectory(scratch_.path());
}

void KernelTest::TearDown() { gfx::UseBackend(nullptr); }

fs::path KernelTest::Expected(const std::string& sample_file) const { return SourceDir() / "sample" / sample_file; }

std::vector<std::string> KernelTest::FilesHere() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare with a literal list. Capitals come
  // before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qv::test::kernel_e2e
