// The graphics kit: a 640x480 screen of 15- or 16-bit pixels that the kit
// owns, images in the screen's pixel format, the software pointer with its
// save image and painter, and the mouse. The operations keep the kit's own
// lower-case names; they act on one display state and reach the host only
// through the Backend (gfx/backend.h).
//
// Pixels count from (0, 0) at the top left; rectangles include both corners,
// and one with x1 > x2 or y1 > y2 is empty. Every operation that takes an
// image does nothing for a null image (what a failed loadimage leaves).
//
// The pointer is drawn into the framebuffer. Drawing while it is shown
// draws over it, and a later hidepointer puts back what was under it before
// (the callers hide it first).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/image.h"

namespace qv::gfx {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kDepthRgb555 = 512;
inline constexpr int kDepthRgb565 = 1024;

// Image file types of loadimage.
inline constexpr int kImageBmp = 2;
inline constexpr int kImageGif = 3;
inline constexpr int kImageJpeg = 6;

// The bits of readbuttons.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;

struct Cursor {
  int hot_x = 0;
  int hot_y = 0;
  Image* image = nullptr;  // not owned: freecursor keeps it
  Image save;              // the screen content under the pointer
};

// Called whenever the kit puts the pointer on the screen: (x, y) is the
// position minus the hot spot, `save` already holds the screen there.
using CursorPainter = void (*)(std::int32_t x, std::int32_t y, Image& cursor_image, Image& save);

// Thrown from the kit's polling operations when the user closes the window
// or interrupts the program (Ctrl-C, SIGTERM, SIGHUP): the program leaves at once.
struct QuitRequest {};

// ---- screen ----
// Opens the installed backend (or the default one); driver and options are
// taken as given, the host has one way to show a screen. Registers closevideo
// as an exit handler, so the screen closes on every way out of the program.
bool initvideo(int driver, int options);
// 640x480 with depth 512 (5:5:5) or 1024 (5:6:5): the screen is cleared to
// black, clipping is the whole screen, the pointer is hidden. Anything else,
// or a mode the backend refuses: false, nothing changed.
bool setvideomode(int width, int height, int depth);
void closevideo();  // also the exit handler; does nothing when closed
bool lfbactive();   // true while the screen is open: the framebuffer is linear
void waitretrace();
// The formulas of the current mode (of the last mode set once the screen
// is closed, 5:6:5 before the first); channels outside 0..255 are clamped.
Pixel rgbpixel(int r, int g, int b);

// ---- images ----
// A new image from the file (type 2 BMP, 3 GIF, 6 JPEG) in the current
// mode's pixels, key 0. False (and image null) when the file cannot be read
// or decoded; the variable's previous image is never freed.
bool loadimage(int type, const char* file_name, Image*& image);
void setcolourkey(Image* image, Pixel key);
void freeimage(Image*& image);
Image* cloneimage(const Image* image);
// Pixels and key of src into dst; nothing when the sizes differ.
void copyimage(Image* dst, const Image* src);
void drawimage(int x, int y, const Image* image);
void drawimagekeyed(int x, int y, const Image* image);
// Each pixel of the rectangle, clipped, XOR the low 16 bits of value.
void xorbar(int x1, int y1, int x2, int y2, Pixel value);
// src into dst with its top left at (x, y), clipped to dst, src's key pixels left out.
void blitkeyed(Image* dst, const Image* src, int x, int y);
// Per channel dst = (a*k + b*(32-k)) div 32, k = alpha div 8 (alpha clamped
// to 0..256); nothing unless all three have the same size.
void blendimage(Image* dst, const Image* a, int alpha, const Image* b);

// ---- pointer and mouse ----
// The position follows the host pointer, clamped to the screen; every poll
// below (and waitretrace, delay, keypressed) may take a new reading, and the
// mouse polls move a shown pointer to it.
void initpointer();
void showpointer();
void hidepointer();
void readpointer(int& x, int& y);
int readbuttons();  // bit 0 left, bit 1 right, bit 2 middle
std::uint8_t pointerinrect(int x1, int y1, int x2, int y2);  // 0 outside, else 0x80 + buttons
void waitbuttonsup();
void waitbuttondown();
// A new shape of `image` (kept, not copied) with its hot spot and a save
// image of the same size; false (and shape null) for a null image.
bool makecursor(Cursor*& shape, int hot_x, int hot_y, Image* image);
// Frees the shape (the current shape falls back to the default arrow).
void freecursor(Cursor*& shape);
void setcursor(Cursor* shape);  // null means the default arrow
void resetcursor();
void setcursorpainter(CursorPainter painter);  // null means the default painter

// ---- the host's keyboard and clock, as the programs see them ----
bool keypressed();
int readkey();  // a character code; an extended key gives 0, then its scan code
void delay(int ms);

// ---- for tests and snapshots ----
std::span<const std::uint16_t> framebuffer();  // 640 * 480 pixels, pointer included
int screendepth();                             // 512 or 1024; 0 before a mode is set
// A pixel value of the current mode as 8-bit red, green, blue.
void pixelrgb(Pixel value, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

}  // namespace qv::gfx
