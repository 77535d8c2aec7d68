// loadimage: the file is read whole through the DOS file services (names
// found without regard to case) and handed to the decoder of its type.
#include <memory>
#include <vector>

#include "gfx/display_state.h"
#include "gfx/image_decoders.h"
#include "platform/files.h"

namespace qv::gfx {
namespace {

// Picture files beyond this are refused unread: four times the largest
// uncompressed picture the decoders accept.
constexpr std::int64_t kMaxFileBytes = kMaxImagePixels * 4 * 4;

bool ReadWholeFile(const char* file_name, std::vector<std::uint8_t>& bytes) {
  auto opened = platform::File::OpenRead(file_name);
  if (!opened.ok()) return false;
  const auto size = opened.value.Size();
  if (!size.ok() || size.value <= 0 || size.value > kMaxFileBytes) return false;
  bytes.resize(static_cast<std::size_t>(size.value));
  const auto got = opened.value.Read(bytes);
  return got.ok() && got.value == bytes.size();
}

}  // namespace

bool loadimage(int type, const char* file_name, Image*& image) {
  image = nullptr;
  DisplayState& d = Display();
  ShowDrawnScreen();  // decoding takes a while: show what has been drawn
  std::vector<std::uint8_t> bytes;
  if (file_name == nullptr || !ReadWholeFile(file_name, bytes)) return false;
  auto decoded = std::make_unique<Image>();
  bool ok = false;
  switch (type) {
    case kImageBmp:
      ok = DecodeBmp(bytes, d.format, *decoded);
      break;
    case kImageGif:
      ok = DecodeGif(bytes, d.format, *decoded);
      break;
    case kImageJpeg:
      ok = DecodeJpeg(bytes, d.format, *decoded);
      break;
    default:
      break;
  }
  if (!ok) return false;
  image = decoded.release();
  return true;
}

}  // namespace qv::gfx
