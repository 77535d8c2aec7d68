// PNG writing and reading with libpng's png_image interface (no setjmp needed).
#include "gfx/png_io.h"

#include <png.h>

#include <cstdio>

#include "gfx/pixel_format.h"

namespace qv::gfx {

RgbPicture ScreenPicture(std::span<const std::uint16_t> pixels, int width, int height, PixelFormat format) {
  RgbPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height && i < pixels.size(); ++i) {
    PixelToRgb(format, pixels[i], picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]);
  }
  return picture;
}

namespace {

png_image ImageOf(const RgbPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  return image;
}

}  // namespace

bool WritePng(const std::filesystem::path& path, const RgbPicture& picture) {
  png_image image = ImageOf(picture);
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

std::optional<std::vector<std::uint8_t>> EncodePng(const RgbPicture& picture) {
  png_image image = ImageOf(picture);
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) {
    bytes.emplace(size);
    if (!png_image_write_to_memory(&image, bytes->data(), &size, 0, picture.rgb.data(), 0, nullptr)) bytes.reset();
  }
  png_image_free(&image);
  if (bytes) bytes->resize(size);
  return bytes;
}

std::optional<RgbPicture> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  RgbPicture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&image, &black, picture.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

std::string ComparePictures(const RgbPicture& actual, const RgbPicture& expected) {
  if (actual.width != expected.width || actual.height != expected.height) {
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  for (std::size_t i = 0; i + 2 < actual.rgb.size(); i += 3) {
    if (actual.rgb[i] == expected.rgb[i] && actual.rgb[i + 1] == expected.rgb[i + 1] &&
        actual.rgb[i + 2] == expected.rgb[i + 2]) {
      continue;
    }
    const std::size_t pixel = i / 3;
    char text[96];
    std::snprintf(text, sizeof text, "pixel (%zu, %zu) is #%02x%02x%02x, expected #%02x%02x%02x",
                  pixel % static_cast<std::size_t>(actual.width), pixel / static_cast<std::size_t>(actual.width),
                  actual.rgb[i], actual.rgb[i + 1], actual.rgb[i + 2], expected.rgb[i], expected.rgb[i + 1],
                  expected.rgb[i + 2]);
    return text;
  }
  return {};
}

}  // namespace qv::gfx
