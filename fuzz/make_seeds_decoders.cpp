// Writes the seeds of fuzz_inflate, fuzz_inflate64, fuzz_parallel_inflate,
// fuzz_explode and fuzz_unshrink into <folder>/<target>/: zlib's raw
// deflate of sample text and binary data at several levels and strategies
// (for the threads behind a piece size and a declared size), small hand-made implode
// and shrink streams, and the imploded and shrunk members of the shared
// real-world archives when they are present (as fuzz_explode takes them:
// flags, size, data).
#include <zlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/bit_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "tests/support/zip_builder.h"

namespace {

using qv::test::Bytes;
namespace fs = std::filesystem;

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  qv::test::WriteFileBytes(dir / name, bytes);
}

Bytes ExplodeSeed(unsigned flags, std::uint32_t size, const Bytes& data) {
  Bytes seed = {static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                static_cast<std::uint8_t>(size >> 16)};
  seed.insert(seed.end(), data.begin(), data.end());
  return seed;
}

std::uint32_t Get16(const Bytes& b, std::size_t at) { return b.at(at) | std::uint32_t{b.at(at + 1)} << 8; }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// The imploded and shrunk members of one archive, through its directory.
void FixtureSeeds(const fs::path& zip_path, const fs::path& out) {
  const Bytes zip = qv::test::ReadFileBytes(zip_path);
  if (zip.size() < 22) return;
  std::size_t end = zip.size() - 22;
  while (end > 0 && Get32(zip, end) != 0x06054b50) --end;
  std::size_t at = Get32(zip, end + 16);
  for (unsigned n = Get16(zip, end + 10); n > 0 && at + 46 <= zip.size(); --n) {
    const std::size_t header = Get32(zip, at + 42);
    const unsigned method = Get16(zip, header + 8);
    const std::size_t data = header + 30 + Get16(zip, header + 26) + Get16(zip, header + 28);
    const Bytes packed(zip.begin() + static_cast<std::ptrdiff_t>(data),
                       zip.begin() + static_cast<std::ptrdiff_t>(data + Get32(zip, header + 18)));
    const std::string name = zip_path.stem().string() + "_" + std::to_string(n);
    if (method == 6) Write(out / "fuzz_explode", name, ExplodeSeed(Get16(zip, header + 6), Get32(zip, header + 22), packed));
    if (method == 1) Write(out / "fuzz_unshrink", name, packed);
    at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds_decoders SEEDS_FOLDER\n";
    return 2;
  }
  const fs::path out = argv[1];

  const Bytes text = qv::test::SampleText(3000, 17);
  const Bytes bytes = qv::test::SampleBinary(3000, 19);
  struct Form {
    const char* name;
    int level;
    int strategy;
  };
  for (const Form& f : {Form{"stored", 0, Z_DEFAULT_STRATEGY}, Form{"fast", 1, Z_DEFAULT_STRATEGY},
                        Form{"default", 6, Z_DEFAULT_STRATEGY}, Form{"fixed", 6, Z_FIXED},
                        Form{"huffman", 6, Z_HUFFMAN_ONLY}, Form{"rle", 6, Z_RLE}}) {
    // Deflate streams that use neither code 285 nor far distances read
    // the same as Deflate64.
    for (const char* target : {"fuzz_inflate", "fuzz_inflate64"}) {
      Write(out / target, std::string("text_") + f.name, qv::test::ZlibDeflate(text, f.level, f.strategy));
      Write(out / target, std::string("bytes_") + f.name, qv::test::ZlibDeflate(bytes, f.level, f.strategy));
    }
  }

  // Deflate on threads: the piece size, the declared size, a stream long
  // enough for many pieces.
  {
    const qv::test::Bytes long_text = qv::test::SampleText(40000, 23);
    for (const Form& f : {Form{"stored", 0, Z_DEFAULT_STRATEGY}, Form{"default", 6, Z_DEFAULT_STRATEGY},
                          Form{"fixed", 6, Z_FIXED}}) {
      Bytes seed = {0, static_cast<std::uint8_t>(long_text.size()), static_cast<std::uint8_t>(long_text.size() >> 8),
                    static_cast<std::uint8_t>(long_text.size() >> 16)};
      const Bytes packed = qv::test::ZlibDeflate(long_text, f.level, f.strategy);
      seed.insert(seed.end(), packed.begin(), packed.end());
      Write(out / "fuzz_parallel_inflate", std::string("text_") + f.name, seed);
    }
  }

  // Implode: two trees of 64 codes of 6 bits (4 description bytes each),
  // then literals and a match, for both dictionaries.
  for (unsigned flags : {0u, 2u}) {
    qv::test::BitWriter bw;
    for (int tree = 0; tree < 2; ++tree) {
      bw.Put(3, 8);
      for (int i = 0; i < 4; ++i) bw.Put(0xF5, 8);
    }
    for (char c : std::string("implode")) {
      bw.Put(1, 1);
      bw.Put(static_cast<std::uint8_t>(c), 8);
    }
    bw.Put(0, 1);               // a match
    bw.Put(6, flags ? 7 : 6);   // low distance bits: distance 7
    bw.PutCode(63, 6);          // distance code 0, inverted
    bw.PutCode(63 - 3, 6);      // length code 3, inverted: 5 bytes
    Write(out / "fuzz_explode", "hand_" + std::to_string(flags), ExplodeSeed(flags, 12, bw.bytes()));
  }

  // Shrink: literals, a code, a size increase and a partial clear.
  {
    qv::test::BitWriter bw;
    for (unsigned code : {97u, 98u, 257u, 99u, 256u, 2u, 258u, 257u}) bw.Put(code, 9);
    for (unsigned code : {256u, 1u}) bw.Put(code, 9);
    for (unsigned code : {259u, 100u}) bw.Put(code, 10);
    Write(out / "fuzz_unshrink", "hand", bw.bytes());
  }

  if (const auto dir = qv::test::ZipFixturesDir()) {
    for (const auto& entry : fs::directory_iterator(*dir))
      if (entry.path().extension() == ".zip") FixtureSeeds(entry.path(), out);
  }
  return 0;
}
