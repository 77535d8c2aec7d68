// The graphical reader's program-wide state, owned by one run of the
// program: the contents table, the screen images and font, the pointer, the
// contents screen's counters, the name of the member's working copy that
// is open and the files handed to the user. A test builds a fresh KernelRun
// for every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/contents_table.h"
#include "gfx/font.h"
#include "gfx/kit.h"
#include "platform/user_file.h"

namespace qv::kernel {

// The skin pictures held from StartUp to ShutDown (PresentsImage only until
// the presentation ends).
struct SkinImages {
  gfx::Image* background = nullptr;
  gfx::Image* quit_button = nullptr;
  gfx::Image* save_button = nullptr;
  gfx::Image* previous_button = nullptr;
  gfx::Image* next_button = nullptr;
  gfx::Image* presents = nullptr;
  gfx::Image* end = nullptr;
};

// The skin pointer: the cursor picture, the image each drawing of the
// pointer is composed in, and the kit's shape made from the picture.
struct CursorState {
  gfx::Image* cursor_image = nullptr;
  gfx::Image* cursor_work_image = nullptr;
  gfx::Cursor* shape = nullptr;
};

struct ContentsScreen {
  std::uint16_t page = 1;
  std::uint16_t page_count = 1;
  std::uint16_t opened_entry = 0;  // entry of the last opened article: the save file's number
};

struct KernelRun {
  KernelRun() = default;
  explicit KernelRun(std::vector<std::string> args) : arguments(std::move(args)) {}
  KernelRun(const KernelRun&) = delete;
  KernelRun& operator=(const KernelRun&) = delete;
  // Frees whatever kit objects are still held (after a run-time error stop
  // or a quit request); no file is touched.
  ~KernelRun();

  std::vector<std::string> arguments;  // without the program name
  common::ContentsTable contents;
  std::string skin_archive;  // valid during StartUp
  gfx::fixedfont* text_font = nullptr;
  SkinImages images;
  CursorState cursor;
  ContentsScreen screen;
  gfx::Image* picture = nullptr;  // a picture entry's picture while it is shown
  // The working copy of the article or picture on drive C: not yet
  // deleted; a quit request deletes it. Empty when there is none.
  std::string open_member_file;
  // The files the file entries put in the current directory, which a later
  // click may replace (common/file_entry.h).
  platform::WrittenFiles handed_files;
};

// Frees the font, every held image and the skin pointer (resetting the
// kit's pointer first); safe to call with any of them already released.
void ReleaseKitObjects(KernelRun& run);

}  // namespace qv::kernel
