// Writes the seed archives of fuzz_directory, fuzz_extract and
// fuzz_host_zip into a folder of each name below <folder>: small archives of the
// kinds the tests build (stored members, directories, data descriptors,
// comments, names that try to leave the target; a long directory for the
// walk only, where its 700 members would slow extraction down), plus the
// shared real-world archives when they are present.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/zip_builder.h"

namespace {

using qv::test::Bytes;
using qv::test::ZipBuilder;

std::vector<std::pair<std::string, ZipBuilder>> SeedArchives() {
  std::vector<std::pair<std::string, ZipBuilder>> seeds;
  {
    ZipBuilder z;
    z.Add("a.txt", "alpha\r\n");
    z.Add("FONT1.BIN", Bytes(300, 0x55));
    seeds.emplace_back("stored", z);
  }
  {
    ZipBuilder z;
    z.AddDirectory("pics/");
    z.Add("pics/a.jpg", "jpeg");
    z.Add("deep/er/b.txt", "bee");
    seeds.emplace_back("directories", z);
  }
  {
    ZipBuilder z;
    z.Add("signed.txt", "signed descriptor").descriptor = qv::test::Descriptor::kSigned;
    z.Add("unsigned.txt", "unsigned descriptor").descriptor = qv::test::Descriptor::kUnsigned;
    z.AddDeflated("deflated.txt", Bytes(2000, 'd')).descriptor = qv::test::Descriptor::kSigned;
    seeds.emplace_back("descriptors", z);
  }
  {
    ZipBuilder z;
    z.AddDeflated("text.txt", qv::test::ToBytes("a deflated member, a deflated member, a deflated member"));
    z.Add("encrypted.bin", "xxxx").flags = 1;
    z.AddPacked("reduced.bin", 2, Bytes(10, 1), Bytes(20, 1));
    z.Add("badcrc.txt", "crc").crc = 1;
    z.comment = std::string(300, 'c');
    seeds.emplace_back("methods", z);
  }
  {
    ZipBuilder z;
    z.Add("../up.txt", "up");
    z.Add("/abs.txt", "abs");
    z.Add("c:drive.txt", "drive");
    z.Add("a/../../b.txt", "climb");
    seeds.emplace_back("traversal", z);
  }
  {
    ZipBuilder z;
    for (int i = 0; i < 700; ++i) z.Add("dir/entry" + std::to_string(i) + std::string(50, 'n'), "");
    seeds.emplace_back("long-directory", z);
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds_archive SEEDS_FOLDER\n";
    return 2;
  }
  namespace fs = std::filesystem;
  const auto fixtures = qv::test::ZipFixturesDir();
  for (const char* target : {"fuzz_directory", "fuzz_extract", "fuzz_host_zip"}) {
    const fs::path dir = fs::path(argv[1]) / target;
    fs::create_directories(dir);
    for (const auto& [name, zip] : SeedArchives())
      if (name != "long-directory" || std::string_view(target) == "fuzz_directory") zip.WriteTo(dir / (name + ".zip"));
    if (fixtures)
      for (const auto& entry : fs::directory_iterator(*fixtures))
        if (entry.path().extension() == ".zip")
          fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  return 0;
}
