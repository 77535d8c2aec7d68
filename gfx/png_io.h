// 24-bit PNG files of the screen (snapshots, screenshots) and reading them
// back for pixel-for-pixel comparison, through libpng's simplified API.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx/pixel_format.h"
#include "gfx/rgb_picture.h"

namespace qv::gfx {

// The screen's pixels (of `format`) as 8-bit RGB, widened as PixelToRgb does.
RgbPicture ScreenPicture(std::span<const std::uint16_t> pixels, int width, int height, PixelFormat format);

bool WritePng(const std::filesystem::path& path, const RgbPicture& picture);
// The PNG file's bytes, for a caller that writes them itself; nothing when
// libpng refuses the picture.
std::optional<std::vector<std::uint8_t>> EncodePng(const RgbPicture& picture);
// Any PNG, converted to 8-bit RGB (alpha dropped); nothing when unreadable.
std::optional<RgbPicture> ReadPng(const std::filesystem::path& path);

// Empty when equal; else the size difference or the first differing pixel.
std::string ComparePictures(const RgbPicture& actual, const RgbPicture& expected);

}  // namespace qv::gfx
