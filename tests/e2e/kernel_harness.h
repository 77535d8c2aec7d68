// Running the graphical reader end to end on the headless backend: an issue
// built by the test (the sample font and skin plus the members the test
// adds, scrambled as quenvora.dat), a scripted user, and probes of the
// screen that know only the layout and the font file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/headless_backend.h"
#include "gfx/kit.h"
#include "scratch_dir.h"
#include "zip_builder.h"

namespace qv::test::kernel_e2e {

using Script = gfx::HeadlessBackend::Script;

std::filesystem::path SourceDir();
// A file of the repository's sample folder, e.g. "skin/load.jpg".
test::Bytes SampleBytes(std::string_view relative);

// The members every issue needs: font1.bin and the eight skin pictures of
// sample/skin. Members added later with the same name replace them.
class Issue {
 public:
  Issue();
  Issue& Member(const std::string& name, std::string_view data);
  Issue& Member(const std::string& name, const test::Bytes& data);
  Issue& Without(const std::string& name);
  Issue& Script(std::string_view script) { return Member("script.ss", script); }
  test::ZipBuilder Zip() const;
  // Scrambles the archive into ./quenvora.dat.
  void WriteDataFile() const;
  // The archive as it stands, unscrambled (a skin archive).
  void WriteZip(const std::filesystem::path& path) const;

 private:
  std::vector<std::pair<std::string, test::Bytes>> members_;
};

// ./quenvora.dat of the sample issue: the build's packed one, or where the
// build has not packed it (no qvtool), the same members stored by the test,
// which shows the same screens: the pixels do not depend on how a member
// was compressed.
void WriteSampleIssue();
// tests/kernel/golden/NAME.png, a committed snapshot of the sample issue.
std::filesystem::path GoldenPath(const std::string& name);

// One script line: the marker, the kind letter, the title padded to 34
// characters, the member name and "#\r\n".
std::string EntryLine(char kind, std::string_view title, std::string_view file);
std::string Padded(std::string_view title);
// An article of `lines` CR LF lines "Sor 1", "Sor 2", …
std::string NumberedArticle(int lines);

struct RunResult {
  int exit_code = -1;
  std::string out;  // the console, as UTF-8
  std::string err;
};

// Runs the program's body as main does, with the console captured.
RunResult RunKernel(const std::vector<std::string>& arguments = {});

// The script feeds one input step to each reading of the host, whatever
// the program is doing; a user's next action therefore comes after a pause
// in which the program reaches its next wait.
inline constexpr int kSettleFrames = 2;
// A click holds its button for a few frames, as a hand does.
inline constexpr int kClickFrames = 3;

// Script pieces a user does again and again. A click starts with the pause.
Script& Click(Script& script, int x, int y, int buttons = gfx::kLeftButton);
// The centre of a button or of row r (1..50) of a page.
struct Point {
  int x, y;
};
inline constexpr Point kQuitAt{25, 25};
inline constexpr Point kSaveAt{75, 25};
inline constexpr Point kPreviousAt{560, 25};
inline constexpr Point kNextAt{614, 25};
Point RowAt(int row);

// Where probes look while the pointer stands elsewhere: a corner of the
// screen no probe reads.
inline constexpr Point kRestAt{636, 300};

// Screen probes on the kit's framebuffer. A pixel under the pointer (a box
// of 16 x 24 at the host pointer) is not looked at.
class Screen {
 public:
  explicit Screen(const gfx::HeadlessBackend& host) : host_(host) {}
  gfx::Pixel At(int x, int y) const;
  // Every ink pixel of the text, drawn with sample/font/font1.bin at (x, y),
  // has the colour.
  bool ShowsText(int x, int y, std::string_view cp437, gfx::Pixel colour) const;
  // The rectangle shows exactly the picture file's pixels at the same place
  // (the picture decoded by the kit, drawn at (0, 0)).
  bool ShowsPicture(const std::filesystem::path& picture, int type, int x1 = 0, int y1 = 0, int x2 = 639,
                    int y2 = 479) const;
  bool ShowsPixels(const std::vector<std::uint16_t>& pixels, int x1 = 0, int y1 = 0, int x2 = 639, int y2 = 479) const;
  std::vector<std::uint16_t> Copy() const;

 private:
  bool UnderPointer(int x, int y) const;
  const gfx::HeadlessBackend& host_;
};

// During a run (in a script's Check): whether the member's working copy
// stands in the run's directory on drive C:.
bool WorkingCopyExists(const std::string& member);

// The colours of the layout.
gfx::Pixel White();
gfx::Pixel Red();
gfx::Pixel Green();

// A test in its own scratch directory with a fresh headless screen.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void UseHost(gfx::HeadlessBackend::Options options);
  Script& script() { return host_->script(); }
  Screen screen() const { return Screen(*host_); }
  // The sample skin's pictures, written into the scratch directory for
  // ShowsPicture (skin/NAME -> ./expected/NAME).
  std::filesystem::path Expected(const std::string& sample_file) const;
  // Names of the regular files in the current directory (sorted).
  std::vector<std::string> FilesHere() const;

  test::ScratchDir scratch_;
  gfx::HeadlessBackend* host_ = nullptr;
};

}  // namespace qv::test::kernel_e2e
