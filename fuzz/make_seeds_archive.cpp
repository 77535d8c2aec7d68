// Writes the seed archives of fuzz_directory, fuzz_extract, fuzz_host_zip
// and fuzz_extract_threads into a folder of each name below <folder>: small
// archives of the kinds the tests build (stored members, directories, data
// descriptors, comments, names that try to leave the target; a long
// directory for the walk only, where its 700 members would slow extraction
// down), plus the shared real-world archives when they are present
// ($QV_FIXTURES_DIR, else the folder found at configure time; a note on
// standard error when neither is there). qvtool's targets also get members
// of every library-backed method, encrypted members that the fuzz password
// opens, Unix modes and links, and a ZIP64 directory; the threaded one a
// member large enough for the pipelined writer.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/support/fixtures.h"
#include "fuzz/seed_streams.h"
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

// qvtool's further seeds (its own reading goes past what the readers take).
std::vector<std::pair<std::string, Bytes>> HostSeedArchives() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  const Bytes text = qv::test::ToBytes(
      "Lemezujsag, elso szam. A cikkek, a kepek es a zene mind egy helyen; a cikkek, a kepek es a zene.\r\n");
  const std::uint32_t crc = qv::test::ZlibCrc32(text);
  {
    ZipBuilder z;
    z.AddPacked("bzip2.txt", 12, qv::fuzz::Bzip2Stream(text), text);
    z.AddPacked("lzma.txt", 14, qv::fuzz::ZipLzmaData(text, false), text);
    z.AddPacked("lzma-marker.txt", 14, qv::fuzz::ZipLzmaData(text, true), text).flags = 2;
    z.AddPacked("xz.txt", 95, qv::fuzz::XzStream(text), text);
    z.AddPacked("zstd.txt", 93, qv::fuzz::ZstdFrame(text), text).descriptor = qv::test::Descriptor::kSigned;
    seeds.emplace_back("library-methods", z.Build());
  }
  {
    ZipBuilder z;
    z.AddPacked("traditional.txt", 0, qv::fuzz::TraditionalEncrypt(text, static_cast<std::uint8_t>(crc >> 24)), text)
        .flags = 1;
    z.AddPacked("traditional-deflated.txt", 8,
                qv::fuzz::TraditionalEncrypt(qv::test::ZlibDeflate(text), static_cast<std::uint8_t>(crc >> 24)), text)
        .flags = 1;
    for (const auto& [name, method, version, packed] :
         {std::tuple{"aes1-stored.txt", std::uint16_t{0}, std::uint16_t{1}, text},
          std::tuple{"aes2-deflated.txt", std::uint16_t{8}, std::uint16_t{2}, qv::test::ZlibDeflate(text)},
          std::tuple{"aes1-bzip2.txt", std::uint16_t{12}, std::uint16_t{1}, qv::fuzz::Bzip2Stream(text)}}) {
      auto& member = z.AddPacked(name, 99, qv::fuzz::WinZipAes256Data(packed), text);
      member.flags = 1;
      member.local_extra = member.central_extra = qv::fuzz::WinZipAesExtra(method, version);
      if (version == 2) member.crc = 0;
    }
    seeds.emplace_back("encrypted", z.Build());
  }
  {
    ZipBuilder z;
    const auto unix_member = [](qv::test::ZipMember& member, std::uint32_t mode) {
      member.host_system = 3;
      member.external_attributes = mode << 16;
    };
    unix_member(z.AddDirectory("bin/"), 040755);
    unix_member(z.Add("bin/run", "#!/bin/sh\n"), 0100755);
    unix_member(z.Add("notes.txt", text), 0100644);
    unix_member(z.Add("bin/link", "run"), 0120777);
    unix_member(z.Add("outside", "../../etc/passwd"), 0120777);
    unix_member(z.Add("outside/below.txt", "through the link"), 0100644);
    auto& timed = z.Add("timed.txt", "extended time");
    unix_member(timed, 0100600);
    timed.local_extra = std::string("UT\x05\x00\x01\x00\x00\x00\x60", 9);
    seeds.emplace_back("unix", z.Build());
  }
  {
    ZipBuilder z;
    z.Add("small.txt", "stays 32-bit");
    z.AddDeflated("zip64.txt", text).zip64 = true;  // sizes and offset in ZIP64 fields
    z.zip64 = true;                                  // and a ZIP64 end record
    seeds.emplace_back("zip64", z.Build());
  }
  return seeds;
}

// A member the pipelined writer takes (1 MiB or more) among members in
// several folders, for the threaded target.
Bytes ThreadedSeedArchive() {
  ZipBuilder z;
  z.AddDeflated("big/zeros.bin", Bytes((3u << 20) / 2, 0));
  for (int i = 0; i < 24; ++i)
    z.AddDeflated("f" + std::to_string(i % 6) + "/m" + std::to_string(i) + ".txt",
                  qv::test::ToBytes(std::string(200 + i * 37, static_cast<char>('a' + i))));
  z.Add("f0/m0.txt", "a clash with an earlier member");
  return z.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds_archive SEEDS_FOLDER\n";
    return 2;
  }
  namespace fs = std::filesystem;
  const auto fixtures = qv::test::ZipFixturesDir();
  if (!fixtures)
    std::cerr << "make_seeds_archive: no shared fixture archives (set QV_FIXTURES_DIR to the folder holding "
                 "MEMBERS.tsv); seeding from the built archives alone\n";
  for (const char* target : {"fuzz_directory", "fuzz_extract", "fuzz_host_zip", "fuzz_extract_threads"}) {
    const std::string_view name_of_target(target);
    const fs::path dir = fs::path(argv[1]) / target;
    fs::create_directories(dir);
    for (const auto& [name, zip] : SeedArchives())
      if (name != "long-directory" || name_of_target == "fuzz_directory") zip.WriteTo(dir / (name + ".zip"));
    if (name_of_target == "fuzz_host_zip" || name_of_target == "fuzz_extract_threads")
      for (const auto& [name, bytes] : HostSeedArchives()) qv::test::WriteFileBytes(dir / (name + ".zip"), bytes);
    if (name_of_target == "fuzz_extract_threads") qv::test::WriteFileBytes(dir / "threaded.zip", ThreadedSeedArchive());
    if (fixtures)
      for (const auto& entry : fs::directory_iterator(*fixtures))
        if (entry.path().extension() == ".zip")
          fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  return 0;
}
