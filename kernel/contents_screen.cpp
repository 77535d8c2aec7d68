// The contents screen and the main loop of the graphical reader.
#include "kernel/contents_screen.h"

#include <algorithm>

#include "gfx/font.h"
#include "gfx/kit.h"
#include "kernel/article.h"
#include "kernel/picture_file.h"
#include "kernel/texts.h"

namespace qv::kernel {

namespace {

// The value 0xFFFFFF has all 24 low bits set: every bit of a 15- or 16-bit
// pixel flips.
constexpr gfx::Pixel kInvert = 0xFFFFFF;
constexpr std::uint8_t kInsideLeftAlone = 0x81;
constexpr std::uint8_t kInsideNoButton = 0x80;

constexpr int kLeftColumnX = 30;
constexpr int kRightColumnX = 340;
constexpr int kFirstRowY = 50;
constexpr int kRowHeight = 16;
constexpr int kColumnAreaWidth = 270;  // 30..300 and 340..610

void XorRect(int x1, int y1, int x2, int y2) {
  gfx::hidepointer();
  gfx::xorbar(x1, y1, x2, y2, kInvert);
  gfx::showpointer();
}

}  // namespace

EntryRow EntryRowAt(int row) {
  const bool left = row <= kRowsPerColumn;
  const int x = left ? kLeftColumnX : kRightColumnX;
  const int y = kFirstRowY + kRowHeight * ((left ? row : row - kRowsPerColumn) - 1);
  return {x, y, {x, y - 1, x + kColumnAreaWidth, y + 16}};
}

std::uint16_t ContentsPageCount(std::int32_t entry_count) {
  return static_cast<std::uint16_t>((entry_count - 1) / kEntriesPerPage + 1);
}

std::string NumberText(std::int64_t n) { return std::to_string(n); }

bool ButtonClicked(int x1, int y1, int x2, int y2) {
  if (gfx::pointerinrect(x1, y1, x2, y2) != kInsideLeftAlone) return false;
  XorRect(x1, y1, x2, y2);
  gfx::waitbuttonsup();
  XorRect(x1, y1, x2, y2);
  return gfx::pointerinrect(x1, y1, x2, y2) == kInsideNoButton;
}

void DrawFrame(const KernelRun& run) {
  if (!gfx::lfbactive()) gfx::waitretrace();
  gfx::hidepointer();
  gfx::drawimage(0, 0, run.images.background);
  gfx::drawimagekeyed(kQuitButton.x1, 0, run.images.quit_button);
  gfx::drawimagekeyed(kSaveButton.x1, 0, run.images.save_button);
  gfx::drawimagekeyed(kNextButton.x1, 0, run.images.next_button);
  gfx::drawimagekeyed(kPreviousButton.x1, 0, run.images.previous_button);
  gfx::showpointer();
}

void DrawContentsPage(const KernelRun& run) {
  DrawFrame(run);
  if (!gfx::lfbactive()) gfx::waitretrace();
  gfx::hidepointer();
  const ContentsScreen& screen = run.screen;
  gfx::drawtext(run.text_font, 30, kStatusLineY, texts::kIssueLine, gfx::rgbpixel(255, 0, 0));
  const std::string page_line =
      std::string(texts::kPageLabel) + NumberText(screen.page) + "/" + NumberText(screen.page_count);
  gfx::drawtext(run.text_font, 500, kStatusLineY, page_line, gfx::rgbpixel(0, 255, 0));
  const int first = (screen.page - 1) * kEntriesPerPage + 1;
  const int last = std::min(screen.page * kEntriesPerPage, static_cast<int>(run.contents.EntryCount()));
  for (int number = first; number <= last; ++number) {
    const common::ContentsEntry& entry = run.contents.entries[number - 1];
    const EntryRow row = EntryRowAt(number - first + 1);
    const gfx::Pixel colour =
        entry.kind == common::EntryKind::Section ? gfx::rgbpixel(0, 255, 0) : gfx::rgbpixel(255, 255, 255);
    gfx::drawtext(run.text_font, row.text_x, row.text_y, entry.title, colour);
  }
  gfx::showpointer();
}

void ContentsLoop(KernelRun& run) {
  ContentsScreen& screen = run.screen;
  screen.page = 1;
  screen.page_count = ContentsPageCount(run.contents.EntryCount());
  DrawContentsPage(run);
  gfx::waitbuttonsup();
  for (;;) {
    int x = 0;
    int y = 0;
    gfx::readpointer(x, y);
    const int first = (screen.page - 1) * kEntriesPerPage + 1;
    const int last = std::min(screen.page * kEntriesPerPage, static_cast<int>(run.contents.EntryCount()));
    for (int number = first; number <= last; ++number) {
      const common::ContentsEntry& entry = run.contents.entries[number - 1];
      if (entry.kind == common::EntryKind::Section || entry.kind == common::EntryKind::Unknown) continue;
      if (!ButtonClicked(EntryRowAt(number - first + 1).area)) continue;
      switch (entry.kind) {
        case common::EntryKind::Article:
          screen.opened_entry = static_cast<std::uint16_t>(number);
          ShowArticle(run, entry.file, entry.title);
          break;
        case common::EntryKind::File: ExtractFile(run, entry.file); break;
        case common::EntryKind::Picture: ShowPicture(run, entry.file); break;
        case common::EntryKind::Section:
        case common::EntryKind::Unknown: break;
      }
    }
    ButtonClicked(kSaveButton);
    if (ButtonClicked(kNextButton) && screen.page != screen.page_count) {
      ++screen.page;
      DrawContentsPage(run);
    }
    if (ButtonClicked(kPreviousButton) && screen.page != 1) {
      --screen.page;
      DrawContentsPage(run);
    }
    if (ButtonClicked(kQuitButton)) return;
  }
}

}  // namespace qv::kernel
