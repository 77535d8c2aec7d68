// Writes the seeds of fuzz_bmp, fuzz_gif, fuzz_jpeg and fuzz_font into
// <folder>/<target>/: small pictures (odd sizes, so rows are padded and
// JPEG blocks are partial) of every kind the decoders read, and texts at
// the screen's corners and edges. BMPs come from the tests' own writer, GIFs
// from giflib's encoder, JPEGs from libjpeg's.
#include <gif_lib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tests/support/bmp_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using qv::test::BmpPicture;
using qv::test::BmpSpec;
using qv::test::Rgb;

constexpr int kWidth = 13;
constexpr int kHeight = 11;

Rgb Colour(int i) {
  return {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 19), static_cast<std::uint8_t>(i * 91)};
}

// Indices with runs (for RLE and LZW) and single pixels between them.
std::uint8_t Index(int x, int y, int colours) { return static_cast<std::uint8_t>((x < 6 ? y : x * 5 + y * 3) % colours); }

BmpPicture Picture(int colours) {
  BmpPicture p{kWidth, kHeight, {}, {}, {}};
  for (int i = 0; i < colours; ++i) p.palette.push_back(Colour(i));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (colours > 0) p.indices.push_back(Index(x, y, colours));
      p.colours.push_back(Colour(Index(x, y, 200)));
    }
  }
  return p;
}

std::vector<std::pair<std::string, Bytes>> BmpSeeds() {
  using C = BmpSpec::Coding;
  struct Kind {
    const char* name;
    BmpSpec spec;
    int colours;
  };
  const Kind kinds[] = {
      {"1-bit", {1, C::kRgb, 40, false, {}}, 2},
      {"4-bit-core", {4, C::kRgb, 12, false, {}}, 16},
      {"8-bit-top-down", {8, C::kRgb, 40, true, {}}, 100},
      {"rle8", {8, C::kRle8, 40, false, {}}, 200},
      {"rle4", {4, C::kRle4, 40, false, {}}, 16},
      {"16-bit", {16, C::kRgb, 40, false, {}}, 0},
      {"16-bit-565-fields", {16, C::kBitfields, 40, false, {0xF800, 0x07E0, 0x001F}}, 0},
      {"24-bit", {24, C::kRgb, 40, false, {}}, 0},
      {"32-bit-v4", {32, C::kRgb, 108, false, {}}, 0},
      {"32-bit-v5-fields", {32, C::kBitfields, 124, true, {0x3FF00000, 0x000FFC00, 0x000003FF}}, 0},
  };
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (const Kind& k : kinds) seeds.emplace_back(std::string(k.name) + ".bmp", WriteBmp(Picture(k.colours), k.spec));
  return seeds;
}

int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A GIF of one or two images; the first with a local colour table or the
// global one, interlaced (rows written in pass order) or not.
Bytes Gif(bool gif89, bool interlace, bool local_table, bool second_image) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  if (gif == nullptr) return out;
  std::vector<GifColorType> colours(local_table ? 64 : 4);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb c = Colour(static_cast<int>(i));
    colours[i] = {c.r, c.g, c.b};
  }
  ColorMapObject* global_map = GifMakeMapObject(4, colours.data());
  ColorMapObject* local_map = local_table ? GifMakeMapObject(64, colours.data()) : nullptr;
  const int used = local_table ? 64 : 4;
  EGifSetGifVersion(gif, gif89);
  EGifPutScreenDesc(gif, kWidth + 4, kHeight + 4, 8, 0, global_map);
  if (gif89) {
    const GifByteType control[4] = {1, 10, 0, 3};  // transparent index 3, 0.1 s delay
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutComment(gif, "seed");
  }
  EGifPutImageDesc(gif, 1, 2, kWidth, kHeight, interlace, local_map);
  std::vector<int> rows;
  if (interlace) {
    for (int start : {0, 4, 2, 1}) {
      for (int y = start; y < kHeight; y += start == 0 ? 8 : start * 2) rows.push_back(y);
    }
  } else {
    for (int y = 0; y < kHeight; ++y) rows.push_back(y);
  }
  std::vector<GifPixelType> line(kWidth);
  for (int y : rows) {
    for (int x = 0; x < kWidth; ++x) line[x] = Index(x, y, used);
    EGifPutLine(gif, line.data(), kWidth);
  }
  if (second_image) {
    // giflib drops, without freeing, its copy of the first image's local
    // table when the next image has none.
    if (gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    EGifPutImageDesc(gif, 0, 0, 3, 2, false, nullptr);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) line[x] = static_cast<GifPixelType>(x + y);
      EGifPutLine(gif, line.data(), 3);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global_map);
  if (local_map) GifFreeMapObject(local_map);
  return out;
}

std::vector<std::pair<std::string, Bytes>> GifSeeds() {
  return {
      {"87a.gif", Gif(false, false, false, false)},
      {"89a-interlaced.gif", Gif(true, true, false, false)},
      {"89a-local-table.gif", Gif(true, false, true, true)},
      {"87a-interlaced-local.gif", Gif(false, true, true, false)},
  };
}

struct JpegKind {
  const char* name;
  bool grey;
  int luma_sampling;  // horizontal and vertical sampling factor of Y: 1 (4:4:4) or 2 (4:2:0)
  bool progressive;
  bool arithmetic;
  int restart_rows;
};

Bytes Jpeg(const JpegKind& k) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = k.grey ? 1 : 3;
  info.in_color_space = k.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 60, TRUE);
  if (!k.grey) {
    info.comp_info[0].h_samp_factor = k.luma_sampling;
    info.comp_info[0].v_samp_factor = k.luma_sampling;
  }
  if (k.progressive) jpeg_simple_progression(&info);
  info.arith_code = k.arithmetic ? TRUE : FALSE;
  info.restart_in_rows = k.restart_rows;
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(kWidth) * info.input_components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = Colour(Index(x, y, 200));
      if (k.grey) {
        row[x] = c.g;
      } else {
        row[3 * x] = c.r;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::vector<std::pair<std::string, Bytes>> JpegSeeds() {
  const JpegKind kinds[] = {
      {"baseline-420", false, 2, false, false, 0},
      {"baseline-444-restarts", false, 1, false, false, 1},
      {"grey", true, 1, false, false, 0},
      {"progressive-420", false, 2, true, false, 0},
      {"progressive-grey", true, 1, true, false, 0},
      {"arithmetic-420", false, 2, false, true, 0},
      {"arithmetic-progressive", false, 1, true, true, 1},
  };
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (const JpegKind& k : kinds) seeds.emplace_back(std::string(k.name) + ".jpg", Jpeg(k));
  return seeds;
}

// fuzz_font: x and y as little-endian 32-bit values, then the text.
std::vector<std::pair<std::string, Bytes>> FontSeeds() {
  const struct {
    const char* name;
    std::int32_t x, y;
    const char* text;
  } kinds[] = {
      {"inside", 8, 16, "Hello, world"},
      {"top-left-outside", -13, -7, "corner"},
      {"bottom-right", 630, 470, "edge"},
      {"far-left", -2147483647 - 1, 100, "far away"},
      {"below", 0, 480, "below the screen"},
  };
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (const auto& k : kinds) {
    Bytes bytes;
    for (const std::int32_t v : {k.x, k.y}) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    bytes.insert(bytes.end(), k.text, k.text + std::char_traits<char>::length(k.text));
    bytes.push_back(0xDB);  // a byte above 127: its glyph index must not go negative
    seeds.emplace_back(std::string(k.name) + ".txt", bytes);
  }
  return seeds;
}

bool WriteSeeds(const fs::path& dir, const std::vector<std::pair<std::string, Bytes>>& seeds) {
  fs::create_directories(dir);
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (bytes.empty() || !out) {
      std::cerr << "make_seeds_gfx: could not make " << (dir / name) << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds_gfx SEEDS_FOLDER\n";
    return 2;
  }
  const fs::path root = argv[1];
  const bool ok = WriteSeeds(root / "fuzz_bmp", BmpSeeds()) && WriteSeeds(root / "fuzz_gif", GifSeeds()) &&
                  WriteSeeds(root / "fuzz_jpeg", JpegSeeds()) && WriteSeeds(root / "fuzz_font", FontSeeds());
  return ok ? 0 : 1;
}
