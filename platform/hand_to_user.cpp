// Handing a placed file to the user: nothing on a desktop, a download in a
// web page.
#include "platform/hand_to_user.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

// The page's function, when it has one, gets the name and a copy of the bytes.
EM_JS(void, qv_offer_download, (const char* name, const std::uint8_t* bytes, std::size_t size), {
  if (Module.offerDownload) Module.offerDownload(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
#endif

namespace qv::platform {

#if defined(__EMSCRIPTEN__)

void HandToUser(const BeneathFolder& folder, std::string_view name) {
  const std::string held(name);
  File file;
  if (!folder.OpenFileToRead(held, file).ok()) return;  // it stays in the page's memory, as written
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[16384];
  for (;;) {
    const DosResult<std::size_t> read = file.Read(block);
    if (!read.ok() || read.value == 0) break;
    bytes.insert(bytes.end(), block, block + read.value);
  }
  qv_offer_download(held.c_str(), bytes.data(), bytes.size());
}

#else

void HandToUser(const BeneathFolder&, std::string_view) {}

#endif

}  // namespace qv::platform
