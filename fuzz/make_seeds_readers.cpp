// Writes the seeds of the reader fuzz targets into <folder>/fuzz_contents_script
// and <folder>/fuzz_text_contents_script (the same scripts), <folder>/fuzz_descramble and <folder>/fuzz_kernel_startup: the sample
// issue's two scripts and lines that try the member-name rule; data files
// around the descrambling pass and with another key; and small scrambled
// issues built from the sample's font and skin (a whole one, and ones
// lacking a member the start-up needs). Also <folder>/fuzz_utf8_source: the
// sample issue's texts as the UTF-8 sources pack --from-utf8 reads, and
// lines with a byte order mark, CR LF, box drawing and the faults it names.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/data_file.h"
#include "qvtool/pack/utf8_source.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Bytes;
using qv::test::ZipBuilder;

const fs::path kSample = fs::path(QV_SOURCE_DIR) / "sample";

std::string EntryLine(char kind, std::string title, const std::string& file) {
  title.resize(34, ' ');
  return "@" + std::string(1, kind) + title + file + "#\r\n";
}

Bytes Scrambled(ZipBuilder zip, std::uint8_t key = qv::common::kScrambleKey) {
  Bytes bytes = zip.Build();
  qv::common::XorBuffer(bytes, key);
  return bytes;
}

// The sample's font and skin, a script of four entries and two of their
// members; without the member named `left_out`.
ZipBuilder SmallIssue(const std::string& left_out = "") {
  std::vector<std::pair<std::string, Bytes>> members;
  members.emplace_back("font1.bin", qv::test::ReadFileBytes(kSample / "font" / "font1.bin"));
  for (const auto& entry : fs::directory_iterator(kSample / "skin")) {
    members.emplace_back(entry.path().filename().string(), qv::test::ReadFileBytes(entry.path()));
  }
  members.emplace_back("script.ss", qv::test::ToBytes(EntryLine('R', "Bevezeto", "") +
                                                      EntryLine('C', "Cikk", "cikk01.txt") +
                                                      EntryLine('G', "Kep", "kep1.jpg") +
                                                      EntryLine('Z', "Fajl", "hasznos.txt") + "$"));
  members.emplace_back("cikk01.txt", qv::test::ReadFileBytes(kSample / "issue" / "cikk01.txt"));
  members.emplace_back("hasznos.txt", qv::test::ToBytes("tippek\r\n"));
  ZipBuilder zip;
  for (const auto& [name, data] : members) {
    if (name != left_out) zip.Add(name, data);
  }
  return zip;
}

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  qv::test::WriteFileBytes(dir / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds_readers SEEDS_FOLDER\n";
    return 2;
  }
  const fs::path seeds = argv[1];

  for (const char* target : {"fuzz_contents_script", "fuzz_text_contents_script"}) {
    const fs::path scripts = seeds / target;
    for (const char* name : {"script.ss", "stext.ss"}) {
      Write(scripts, name, qv::test::ReadFileBytes(kSample / "issue" / name));
    }
    Write(scripts, "names.ss",
          qv::test::ToBytes(EntryLine('C', "Fel", "..\\up.txt") + EntryLine('G', "Gyoker", "\\abs.jpg") +
                            EntryLine('Z', "Meghajto", "c:\\drive.txt") + EntryLine('C', "Mappa", "pics\\a.txt") +
                            EntryLine('Z', "Adat", "QUENVORA.DAT") + "@C rovid#\r\n" + std::string(300, '@') +
                            "\n$ utana"));
  }

  const fs::path data_files = seeds / "fuzz_descramble";
  Write(data_files, "empty.dat", {});
  Write(data_files, "issue.dat", Scrambled(SmallIssue()));
  Write(data_files, "other-key.dat", Scrambled(SmallIssue(), 0x5A));
  Write(data_files, "one-pass.dat", Bytes(qv::common::kDescrambleBlockBytes, 0x33));

  const fs::path startups = seeds / "fuzz_kernel_startup";
  Write(startups, "issue.dat", Scrambled(SmallIssue()));
  for (const char* missing : {"script.ss", "font1.bin", "!.BMP", "presents.jpg"}) {
    Write(startups, std::string("without-") + missing + ".dat", Scrambled(SmallIssue(missing)));
  }

  const fs::path utf8_sources = seeds / "fuzz_utf8_source";
  for (const char* name : {"cikk01.txt", "hasznos.txt", "qvtext.asc", "script.ss", "stext.ss"}) {
    Write(utf8_sources, name, qv::test::ToBytes(qv::tools::Cp437ToUtf8Source(qv::test::ReadFileBytes(kSample / "issue" / name))));
  }
  Write(utf8_sources, "marks.txt",
        qv::test::ToBytes("\xEF\xBB\xBF" "Köszöntő, tűz\r\n┌──┐☺\n│ű│♥\r\n└──┘\n"));
  Write(utf8_sources, "faults.txt", qv::test::ToBytes("tab\there\nlone\rcr\nô û\n\xC3\x28 \xE2\x82\n"));
  return 0;
}
